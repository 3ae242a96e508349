/*
 * Two string constants hold the style sheet and the script, which run in the browser that opens
 * the page. On load the script reads each input's decoded images into RGBA arrays, derives the
 * error and hidden-pixel maps from them, and gives each picture a zoom canvas. A click moves one
 * section's centre and a button changes the scale shared by all sections; both redraw through
 * showZoom and store the state in the address, from which applyAddress restores it. setUp has to
 * run before checkDecoding, and checkDecoding before selfTest, since each reads what the one
 * before filled in.
 */
#include "html_page_assets.h"

namespace henkan {

// The checkerboard shows through transparent pixels only; the area beyond
// a picture's edge in a zoom view is hatched in slate with a white and
// black edge, so that the two cannot be taken for each other.
const char kPageStyle[] = R"CSS(
:root { --checker: #ccc; font-family: "IPAPGothic", "IPAGothic", "Noto Sans CJK JP", sans-serif; }
* { box-sizing: border-box; }
body { margin: 0; padding: 1em; color: #222; background: #fafafa; overflow-wrap: break-word; }
h1 { font-size: 1.4em; margin: 0 0 .3em; }
h2 { font-size: 1.15em; margin: 1.5em 0 .3em; }
.nowrap { white-space: nowrap; }
p.note { margin: .2em 0 1em; color: #555; font-size: .9em; }
.failure { color: #b00; }
.checker { background-color: #fff;
  background-image: linear-gradient(45deg, var(--checker) 25%, transparent 25%, transparent 75%, var(--checker) 75%),
                    linear-gradient(45deg, var(--checker) 25%, transparent 25%, transparent 75%, var(--checker) 75%);
  background-size: 16px 16px; background-position: 0 0, 8px 8px; }

/* Two pictures side by side even on a phone, unless a name in their
   captions (--name, set per input) needs more. */
.figures { --name: 0ch; display: grid;
  grid-template-columns: repeat(auto-fill, minmax(min(100%, max(min(45%, 16em), var(--name))), 1fr));
  gap: 1.2em; align-items: start; margin-top: 1em; }
figure { margin: 0; min-width: 0; }
figcaption { font-size: .8em; margin-top: .3em; }
.pic { display: block; max-width: 100%; height: auto; cursor: crosshair; }
.enlarged .pic { image-rendering: pixelated; }
/* A thin picture (enlarged, or far wider than tall) keeps its size,
   scrolled in its frame: shrunk to the width it would be a line again. */
.frame.thin { overflow: auto; max-height: 70vh; }
.frame.thin .pic { max-width: none; }

.zoom { margin-top: 1.5em; }
.zoom p.note { margin-bottom: .4em; }
.zoomscales { display: flex; flex-wrap: wrap; gap: .3em; align-items: center; font-size: .9em; }
.zoomscales button { font: inherit; min-width: 3em; }
.zoomscales button[aria-pressed="true"] { background: #333; color: #fff; }
.zoomrow { display: flex; flex-wrap: wrap; gap: 1em 1.2em; margin-top: .8em; }
.zoomitem { width: min-content; max-width: 100%; }
.zoomview { position: relative; overflow: hidden;
  background: repeating-linear-gradient(45deg, #46505f 0 3px, #7b8596 3px 6px); }
.zoomview canvas { position: absolute; display: block; image-rendering: pixelated; cursor: crosshair;
  outline: 2px solid #fff; box-shadow: 0 0 0 3px #000; }
.zoomlabel { font-size: .8em; margin-top: .4em; }

table { border-collapse: collapse; margin-top: 1em; font-size: .9em; }
th, td { border: 1px solid #bbb; padding: .25em .5em; text-align: right; }
th { background: #eee; font-weight: normal; }
td { white-space: nowrap; }
td.text { text-align: left; white-space: normal; }
.swatch { display: inline-block; width: .9em; height: .9em; border: 1px solid #888; vertical-align: middle; margin-right: .3em; }
/* Too narrow for nine columns: each output's figures become a card of
   labelled values, so that none is hidden. */
@media (max-width: 50em) {
  table, tbody, td { display: block; }
  thead { display: none; }
  tr { display: grid; grid-template-columns: repeat(auto-fill, minmax(9em, 1fr));
    border: 1px solid #bbb; background: #fff; margin-bottom: .6em; }
  td, td.text { border: 0; text-align: left; white-space: normal; }
  td::before { content: attr(data-label); display: block; color: #555; font-size: .85em; }
}
@media (max-width: 30em) {
  body { padding: .6em; }
  .figures { gap: .8em; }
}
pre#selftest { display: none; }
)CSS";

// The literal ends at the first )JS followed by a quote, so the script must not contain that
// sequence. showZoom clips the wanted square to the picture and shifts the canvas by what was cut
// off: with viewSide 200 and scale 8 a view is 25 pixels across, so a centre at x = 5 wants x0 =
// -7, draws 18 columns from 0 and sets left to 56px, leaving the hatching visible. An input whose
// loaded picture cannot be read gets no section, yet later inputs keep their page position as
// index, so addresses still name the right one. pixelHash must match PixelHash in
// html_pictures.cpp.
const char kPageScript[] = R"JS(
(function () {
  'use strict';
  const errors = [];
  window.addEventListener('error', (e) => errors.push(String(e.message)));
  const consoleError = console.error;
  console.error = function (...args) {
    errors.push(args.join(' '));
    consoleError.apply(console, args);
  };

  // A zoom view is at most viewSide CSS pixels square, two to a row on a
  // phone; the scale is how many of them one file pixel takes, the same in
  // every view.
  let viewSide = 200;
  const SCALES = [1, 2, 4, 8, 16, 32];
  const DEFAULT_SCALE = 8;
  let scale = DEFAULT_SCALE;
  const sections = [];

  function clip(value, low, high) { return Math.max(low, Math.min(high, value)); }

  // ---- Pictures. Each is { name, element, width, height, pixel(x, y, out) },
  // out receiving red, green, blue, alpha.

  function decodedPixels(img) {
    if (!img.complete || img.naturalWidth === 0) throw new Error('not decoded');
    const canvas = document.createElement('canvas');
    canvas.width = img.naturalWidth;
    canvas.height = img.naturalHeight;
    const context = canvas.getContext('2d', { willReadFrequently: true });
    context.drawImage(img, 0, 0);
    return context.getImageData(0, 0, canvas.width, canvas.height).data;
  }

  function colourOfHex(text) {
    const value = parseInt(text.slice(1), 16);
    return [(value >> 16) & 255, (value >> 8) & 255, value & 255];
  }

  // Pixels held as red, green, blue, alpha rows. A canvas keeps no colour
  // under alpha 0, where the decoders give the file's transparent colour
  // (clear): so does pixel(), for the error map to measure what the report
  // measures.
  function heldPicture(name, element, width, height, data, clear) {
    return {
      name: name, element: element, width: width, height: height, data: data, clear: clear,
      pixel(x, y, out) {
        const i = (y * width + x) * 4;
        out[3] = data[i + 3];
        const source = out[3] === 0 ? clear : null;
        out[0] = source ? source[0] : data[i];
        out[1] = source ? source[1] : data[i + 1];
        out[2] = source ? source[2] : data[i + 2];
      }
    };
  }

  // An embedded file as the browser decoded it.
  function embeddedPicture(img) {
    const clear = img.dataset.transparent ? colourOfHex(img.dataset.transparent) : [0, 0, 0];
    return heldPicture(img.dataset.name, img, img.naturalWidth, img.naturalHeight, decodedPixels(img), clear);
  }

  // The maps are made whole at once, in one pass over the rows, for the
  // main view and the zoom alike. The loaded picture is opaque; an output's
  // clear pixels count with its transparent colour.

  // How far the output's colours lie from the loaded picture's, channel by
  // channel, times the gain (the array clips at 255); white where the
  // loaded picture has no pixel (an output of another size). Alpha is left
  // aside, as the report's PSNR does.
  function errorMap(element, loaded, output) {
    const gain = Number(element.dataset.gain);
    const width = output.width, height = output.height;
    const data = new Uint8ClampedArray(width * height * 4).fill(255);
    const a = loaded.data, b = output.data, clear = output.clear;
    for (let y = 0; y < Math.min(height, loaded.height); ++y) {
      let i = y * width * 4, j = y * loaded.width * 4;
      for (let x = 0; x < Math.min(width, loaded.width); ++x, i += 4, j += 4) {
        const seen = b[i + 3] === 0 ? clear : null;
        for (let c = 0; c !== 3; ++c) data[i + c] = Math.abs(a[j + c] - (seen ? seen[c] : b[i + c])) * gain;
      }
    }
    return heldPicture(element.dataset.name, element, width, height, data, null);
  }

  // The loaded picture as a faint grey, so that the pixels the output shows
  // fully transparent stand out in magenta yet can be placed.
  function hiddenMask(element, loaded, output) {
    const width = output.width, height = output.height;
    const data = new Uint8ClampedArray(width * height * 4).fill(255);
    const b = output.data;
    for (let y = 0, i = 0; y !== height; ++y) {
      for (let x = 0; x !== width; ++x, i += 4) {
        if (b[i + 3] === 0) {
          data[i + 1] = 0;
          continue;
        }
        const inside = x < loaded.width && y < loaded.height;
        const p = inside ? loaded.data : b, k = inside ? (y * loaded.width + x) * 4 : i;
        data[i] = data[i + 1] = data[i + 2] = 160 + Math.floor(((p[k] * 77 + p[k + 1] * 150 + p[k + 2] * 29) >> 8) * 80 / 255);
      }
    }
    return heldPicture(element.dataset.name, element, width, height, data, null);
  }

  // Draws region [x, y, w, h] of the picture into canvas, each file pixel
  // a side × side block; the canvas is sized to the region exactly.
  function drawBlocks(canvas, picture, region, side) {
    const [rx, ry, rw, rh] = region;
    canvas.width = rw * side;
    canvas.height = rh * side;
    if (rw === 0 || rh === 0) return;
    const context = canvas.getContext('2d');
    if (side === 1 && picture.clear === null && rw === picture.width && rh === picture.height) {
      context.putImageData(new ImageData(picture.data, rw, rh), 0, 0);
      return;
    }
    const image = context.createImageData(canvas.width, canvas.height);
    const data = image.data, rowBytes = canvas.width * 4, px = [0, 0, 0, 0];
    for (let y = 0; y !== rh; ++y) {
      const rowStart = y * side * rowBytes;
      let at = rowStart;
      for (let x = 0; x !== rw; ++x) {
        picture.pixel(rx + x, ry + y, px);
        for (let b = 0; b !== side; ++b, at += 4) {
          data[at] = px[0]; data[at + 1] = px[1]; data[at + 2] = px[2]; data[at + 3] = px[3];
        }
      }
      for (let b = 1; b < side; ++b) data.copyWithin(rowStart + b * rowBytes, rowStart, rowStart + rowBytes);
    }
    context.putImageData(image, 0, 0);
  }

  // ---- Zoom

  // File pixels across a view: odd, so that the chosen pixel is the middle.
  function cellsAcross() {
    const n = Math.floor(viewSide / scale);
    return n % 2 ? n : n - 1;
  }

  function textSpan(text, className) {
    const span = document.createElement('span');
    span.textContent = text;
    if (className) span.className = className;
    return span;
  }

  function showZoom(section) {
    const n = cellsAcross(), half = (n - 1) / 2;
    const x0 = section.cx - half, y0 = section.cy - half;
    for (const view of section.views) {
      const picture = view.picture;
      const x = clip(x0, 0, picture.width), y = clip(y0, 0, picture.height);
      const region = [x, y, clip(x0 + n, 0, picture.width) - x, clip(y0 + n, 0, picture.height) - y];
      drawBlocks(view.canvas, picture, region, scale);
      view.frame.style.width = view.frame.style.height = n * scale + 'px';
      Object.assign(view.canvas.style, {
        left: (x - x0) * scale + 'px', top: (y - y0) * scale + 'px',
        width: view.canvas.width + 'px', height: view.canvas.height + 'px'
      });
      view.canvas.hidden = region[2] === 0 || region[3] === 0;
      view.canvas.dataset.region = region.join(',');
      view.canvas.dataset.scale = String(scale);
    }
    const region = section.views[0].canvas.dataset.region.split(',');
    section.where.replaceChildren(
      '中心 (centre) ', textSpan('(' + section.cx + ', ' + section.cy + ')', 'nowrap'),
      ', 領域 (region) ', textSpan('x ' + region[0] + ', y ' + region[1], 'nowrap'), ' ',
      textSpan(region[2] + ' × ' + region[3], 'nowrap'), ', ', textSpan('×' + scale, 'nowrap'));
  }

  function centreOn(section, x, y) {
    section.cx = clip(x, 0, section.width - 1);
    section.cy = clip(y, 0, section.height - 1);
    section.chosen = true;
    showZoom(section);
    writeAddress();
  }

  // The file pixel under a click on an element showing width × height
  // file pixels, starting at (left, top).
  function pixelUnder(event, element, left, top, width, height) {
    const r = element.getBoundingClientRect();
    return [left + Math.floor((event.clientX - r.left) * width / r.width),
            top + Math.floor((event.clientY - r.top) * height / r.height)];
  }

  function addView(section, picture) {
    const item = document.createElement('div');
    const frame = document.createElement('div');
    const canvas = document.createElement('canvas');
    const label = document.createElement('div');
    item.className = 'zoomitem';
    frame.className = 'zoomview';
    canvas.className = 'checker';
    canvas.dataset.file = picture.name;
    label.className = 'zoomlabel';
    label.textContent = picture.element.getAttribute('alt') || picture.element.getAttribute('aria-label');
    frame.appendChild(canvas);
    item.append(frame, label);
    section.row.appendChild(item);
    section.views.push({ picture: picture, canvas: canvas, frame: frame });
    picture.element.addEventListener('click', (e) => {
      const [x, y] = pixelUnder(e, picture.element, 0, 0, picture.width, picture.height);
      centreOn(section, x, y);
    });
    canvas.addEventListener('click', (e) => {
      const [rx, ry, rw, rh] = canvas.dataset.region.split(',').map(Number);
      const [x, y] = pixelUnder(e, canvas, rx, ry, rw, rh);
      centreOn(section, x, y);
    });
  }

  function addScaleButtons(container) {
    container.append('倍率 (scale):');
    for (const s of SCALES) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = '×' + s;
      button.dataset.scale = String(s);
      button.addEventListener('click', () => {
        scale = s;
        for (const section of sections) showZoom(section);
        showScale();
        writeAddress();
      });
      container.appendChild(button);
    }
  }

  function showScale() {
    for (const button of document.querySelectorAll('.zoomscales button'))
      button.setAttribute('aria-pressed', String(Number(button.dataset.scale) === scale));
  }

  // The pictures of one input: the embedded files, then the maps drawn from
  // them, each with a zoom view in the order the page shows them.
  function setUpSection(element, index) {
    const pictures = new Map();
    for (const img of element.querySelectorAll('img.pic')) {
      try {
        pictures.set(img.dataset.name, embeddedPicture(img));
      } catch (e) {
        // Not decoded, or beyond what this browser's canvas holds: the
        // picture still shows, without its zoom and maps.
        addNote(img, 'このブラウザでは画素を読み出せません (this browser cannot read the pixels back: ' + e.message + ')');
      }
    }
    const loaded = pictures.get('loaded');
    if (!loaded) return;
    const section = {
      index: index, width: loaded.width, height: loaded.height, views: [], chosen: false,
      cx: Math.floor(loaded.width / 2), cy: Math.floor(loaded.height / 2), pictures: [...pictures.values()],
      row: element.querySelector('.zoomrow'), where: element.querySelector('.zoomwhere'),
      zoom: element.querySelector('.zoom')
    };
    for (const shown of element.querySelectorAll('.pic')) {
      let picture = pictures.get(shown.dataset.name);
      if (shown.dataset.map) {
        const output = pictures.get(shown.dataset.of);
        if (!output) continue;
        picture = (shown.dataset.map === 'error' ? errorMap : hiddenMask)(shown, loaded, output);
        drawBlocks(shown, picture, [0, 0, picture.width, picture.height], 1);
      }
      if (picture) addView(section, picture);
    }
    addScaleButtons(element.querySelector('.zoomscales'));
    sections.push(section);
  }

  // ---- The address: #zoom=X,Y names the centre in the first input's file
  // pixels, zoom2=X,Y the second input's and so on, scale=S the scale;
  // parts are joined by '&'.

  function readAddress() {
    const wanted = { centres: new Map(), scale: DEFAULT_SCALE, selfTest: false };
    for (const part of location.hash.slice(1).split('&')) {
      const centre = /^zoom(\d*)=(\d+),(\d+)$/.exec(part);
      const scaled = /^scale=(\d+)$/.exec(part);
      if (centre) wanted.centres.set(centre[1] ? Number(centre[1]) : 1, [Number(centre[2]), Number(centre[3])]);
      else if (scaled && SCALES.includes(Number(scaled[1]))) wanted.scale = Number(scaled[1]);
      else if (part === 'selftest') wanted.selfTest = true;
    }
    return wanted;
  }

  // An address that names a zoom opens the page at that zoom: no element
  // bears the name, so the browser itself scrolls nowhere.
  function applyAddress() {
    const wanted = readAddress();
    scale = wanted.scale;
    let first = null;
    for (const section of sections) {
      const centre = wanted.centres.get(section.index);
      section.chosen = Boolean(centre);
      section.cx = clip(centre ? centre[0] : Math.floor(section.width / 2), 0, section.width - 1);
      section.cy = clip(centre ? centre[1] : Math.floor(section.height / 2), 0, section.height - 1);
      showZoom(section);
      if (centre && !first) first = section;
    }
    showScale();
    if (first && first.zoom && location.hash !== written) first.zoom.scrollIntoView({ block: 'start' });
  }

  // The address the page last wrote itself: following it scrolls nowhere.
  let written = null;

  function writeAddress() {
    const parts = [];
    for (const s of sections)
      if (s.chosen) parts.push((s.index === 1 ? 'zoom' : 'zoom' + s.index) + '=' + s.cx + ',' + s.cy);
    if (scale !== DEFAULT_SCALE) parts.push('scale=' + scale);
    if (readAddress().selfTest) parts.push('selftest');
    const hash = '#' + parts.join('&');
    if (location.hash === hash) return;
    written = hash;
    try {
      history.replaceState(null, '', hash);
    } catch (e) {
      location.hash = hash;
    }
  }

  // ---- The check that this browser decodes each file as the libraries do

  // FNV-1a over red, green, blue, alpha, a fully transparent pixel counted
  // as four zeros, as the page's writer hashed the libraries' pixels.
  function pixelHash(data) {
    let hash = 0x811c9dc5;
    for (let i = 0; i !== data.length; i += 4) {
      const clear = data[i + 3] === 0;
      for (let c = 0; c !== 4; ++c) {
        hash ^= clear ? 0 : data[i + c];
        hash = Math.imul(hash, 0x01000193);
      }
    }
    return hash >>> 0;
  }

  function addNote(element, text) {
    const note = document.createElement('p');
    note.className = 'failure';
    note.textContent = text;
    element.closest('figure').appendChild(note);
  }

  function checkDecoding() {
    for (const section of sections) {
      for (const picture of section.pictures) {
        picture.hash = pixelHash(picture.data);
        if (picture.hash === Number(picture.element.dataset.hash)) continue;
        picture.mismatch = true;
        addNote(picture.element, 'このブラウザの復号は libjpeg, giflib, libpng と異なります (this browser decodes ' +
          'the file differently from libjpeg, giflib and libpng; the zoom shows the browser\'s pixels)');
      }
    }
  }

  // ---- What a test reads back

  function hex(data, at) {
    let text = '';
    for (let c = 0; c !== 4; ++c) text += (data[at + c] | 256).toString(16).slice(1);
    return text;
  }

  // Each zoom view's pixels, read back from its canvas at the middle of
  // every block, row by row.
  function sampledBlocks(canvas) {
    const [, , w, h] = canvas.dataset.region.split(',').map(Number);
    const s = Number(canvas.dataset.scale);
    if (w === 0 || h === 0) return '';
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const samples = [];
    for (let j = 0; j !== h; ++j)
      for (let i = 0; i !== w; ++i) samples.push(hex(data, ((j * s + (s >> 1)) * canvas.width + i * s + (s >> 1)) * 4));
    return samples.join(',');
  }

  function overlapping(boxes) {
    for (let i = 0; i !== boxes.length; ++i)
      for (let j = i + 1; j !== boxes.length; ++j) {
        const a = boxes[i].getBoundingClientRect(), b = boxes[j].getBoundingClientRect();
        if (a.left < b.right - 1 && b.left < a.right - 1 && a.top < b.bottom - 1 && b.top < a.bottom - 1) return true;
      }
    return false;
  }

  function layoutLines() {
    const page = document.documentElement;
    const lines = [['width', page.scrollWidth, page.clientWidth]];
    for (const element of document.querySelectorAll('h1, h2, p, figcaption, th, td, .zoomlabel'))
      if (element.scrollWidth > element.clientWidth + 1) lines.push(['overflow', element.textContent.slice(0, 100)]);
    for (const cell of document.querySelectorAll('td'))
      if (cell.getClientRects().length === 0) lines.push(['unseen', cell.dataset.label]);
    for (const element of document.querySelectorAll('.nowrap'))
      if (element.getClientRects().length > 1) lines.push(['split', element.textContent]);
    for (const container of document.querySelectorAll('.figures, .zoomrow'))
      if (overlapping(container.children)) lines.push(['overlap', container.className]);
    for (const element of document.querySelectorAll('.pic')) {
      const r = element.getBoundingClientRect();
      lines.push(['shown', element.dataset.name, Math.round(r.width), Math.round(r.height)]);
    }
    for (const section of sections)
      if (section.zoom) lines.push(['zoomtop', section.index, Math.round(section.zoom.getBoundingClientRect().top),
                                    window.innerHeight]);
    return lines;
  }

  function selfTest() {
    const lines = [];
    for (const section of sections)
      for (const p of section.pictures) lines.push(['picture', p.name, p.width, p.height, p.hash]);
    for (const canvas of document.querySelectorAll('canvas[data-file]'))
      lines.push(['zoom', canvas.dataset.file, canvas.dataset.region, canvas.dataset.scale, sampledBlocks(canvas)]);
    for (const count of document.querySelectorAll('[data-hidden-of]'))
      lines.push(['hidden', count.dataset.hiddenOf, count.textContent.replace(/[^0-9]/g, '')]);
    lines.push(...layoutLines());
    for (const error of errors) lines.push(['error', error]);
    const text = lines.map((fields) => fields.join('\t')).join('\n');
    document.getElementById('selftest').textContent = text;
    document.body.dataset.selftest = 'done';
    // A test opens the page in a frame of the width it wants to see.
    if (window.parent !== window) window.parent.postMessage(text, '*');
  }

  function setUp() {
    const row = document.querySelector('.zoomrow');
    if (row) viewSide = clip(Math.floor((row.clientWidth - 24) / 2), 96, 200);
    const elements = document.querySelectorAll('section.input');
    for (let i = 0; i !== elements.length; ++i) setUpSection(elements[i], i + 1);
    applyAddress();
    window.addEventListener('hashchange', applyAddress);
  }

  window.addEventListener('load', () => {
    if (readAddress().selfTest) {
      setUp();
      checkDecoding();
      selfTest();
      return;
    }
    // The pictures show first; the maps, the zoom and the check follow.
    requestAnimationFrame(() => setTimeout(() => {
      setUp();
      setTimeout(checkDecoding, 0);
    }, 0));
  });
})();
)JS";

}  // namespace henkan

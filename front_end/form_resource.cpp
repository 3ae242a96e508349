#include "form_resource.h"

namespace henkan {

const TFormDescription& Form1Resource() {
  static const TFormDescription Resource = [] {
    TFormDescription F;
    F.Name = "Form1";
    F.ClassName = "TForm1";
    F.Left = 498;
    F.Top = 324;
    F.ClientWidth = 284;
    F.ClientHeight = 182;
    // Replaced by the creation handler; shown only if that never ran.
    F.Caption = "Form1";
    F.BorderIcons = {TBorderIcon::biSystemMenu};
    F.Color = clBtnFace;
    F.Font = {"Tahoma", -11, DEFAULT_CHARSET, clWindowText, {}};
    F.Position = TPosition::poMainFormCenter;
    F.PixelsPerInch = 96;
    F.TextHeight = 13;
    F.OnCreate = "FormCreate";
    //            Name           Class          Left Top  W    H    Caption          Items                                         Index Tab OnClick
    F.Components = {
        {"RadioGroup1", "TRadioGroup", 8, 2, 118, 52, "", {"24-bit ビットマップ", "32-bit ビットマップ"}, -1, 3, "RadioGroup1Click"},
        {"Button1", "TButton", 11, 56, 100, 25, "JPEG 形式保存", {}, -1, 0, "Button1Click"},
        {"Button2", "TButton", 11, 83, 100, 25, "GIF 形式保存", {}, -1, 1, "Button2Click"},
        {"Button3", "TButton", 11, 111, 100, 25, "PNG 形式保存", {}, -1, 2, "Button3Click"},
        {"Image1", "TImage", 142, 11, 129, 129, "", {}, -1, -1, ""},
    };
    return F;
  }();
  return Resource;
}

}  // namespace henkan

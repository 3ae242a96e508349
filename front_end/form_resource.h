// The form resource of the conversion test window.
#pragma once

#include <henkan/platform/qt/form_description.h>

namespace henkan {

const TFormDescription& Form1Resource();

}  // namespace henkan

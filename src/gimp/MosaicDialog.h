// The plug-in's dialog: the four settings, the seed, and a preview of the drawable.
#pragma once

#include <libgimp/gimp.h>

#include "MosaicSettings.h"

namespace zel::gimp {

// Shows the dialog with `settings` and keeps them up to date; true when the user pressed OK.
bool MosaicDialog(gint32 drawable, MosaicSettings& settings);

}  // namespace zel::gimp

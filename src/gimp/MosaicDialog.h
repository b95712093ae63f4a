// The plug-in's dialog: the four settings, the looks (cell colour and outline) when asked for, the
// seed, and a preview of the drawable.
#pragma once

#include <libgimp/gimp.h>

#include "MosaicSettings.h"

namespace zel::gimp {

// Shows the dialog with `settings` and keeps them up to date; true when the user pressed OK. With
// `looks` the dialog has the controls of the looks too; the outline and "Add Edges" cannot both
// be chosen in it.
bool MosaicDialog(gint32 drawable, MosaicSettings& settings, bool looks);

}  // namespace zel::gimp

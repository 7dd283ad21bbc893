// The words the command's result line and the desktop program's message add after the segment
// count when the optional steps after the trace ran: "(skew 0.30° corrected)" and its kin.
#pragma once

#include "lines/straighten.h"

#include <string>

namespace rastrel {

// "(skew 0.30° corrected)", "(skew 0.01° left as it is)", "(too little ink to tell the skew)",
// with "(lines not merged: not enough memory)" after it when the merge could not run; empty when
// nothing is to be said. The angle has two decimals and a "-" when clockwise.
std::string StraighteningNote(const StraightenReport& report);

} // namespace rastrel

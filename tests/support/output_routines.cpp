/*
 * Maps an output routine's id to its name; the ids listed are those install_output_routines gives
 * typed routines, so one added there needs a case here.
 */
#include "output_routines.h"

namespace enwtest {

const char *routine_name(int16_t id)
{
    switch (id) {
    case SO_CHAR: return "SoChar";
    case SO_SPECIALCHAR: return "SoSpecialChar";
    case SO_CHARATTR: return "SoCharAttr";
    case SO_CHARHEIGHT: return "SoCharHeight";
    case SO_PARAALIGN: return "SoParaAlign";
    case SO_PARAINDENTS: return "SoParaIndents";
    case SO_TABSBEGIN: return "SoTabsBegin";
    case SO_TABSEND: return "SoTabsEnd";
    case SO_TABSTOP: return "SoTabStop";
    case SO_PARAMARGINS: return "SoParaMargins";
    case SO_REGION: return "SoRegion";
    case SO_BREAK: return "SoBreak";
    case SO_SECTION: return "SoSection";
    // Not null, so a caller can print the result unchecked.
    default: return "";
    }
}

} // namespace enwtest

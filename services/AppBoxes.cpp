/*
 * Translates the program's own icon and button values into the platform's, shows the box and hands
 * back its answer unconverted.
 */
#include "services/AppBoxes.h"

#include "platform/core/MessageBoxService.h"

int AppMessageBox(const std::string &text, const std::string &title, BoxIcon icon, int buttons)
{
    platform::BoxIcon platformIcon = platform::BoxIcon::None;
    switch (icon) {
    case BoxIcon::None:
        platformIcon = platform::BoxIcon::None;
        break;
    case BoxIcon::Stop:
        platformIcon = platform::BoxIcon::Stop;
        break;
    case BoxIcon::Question:
        platformIcon = platform::BoxIcon::Question;
        break;
    case BoxIcon::Warning:
        platformIcon = platform::BoxIcon::Warning;
        break;
    case BoxIcon::Information:
        platformIcon = platform::BoxIcon::Information;
        break;
    }
    platform::BoxButtons platformButtons = platform::BoxButtons::Ok;
    switch (buttons) {
    case kBoxOkCancel:
        platformButtons = platform::BoxButtons::OkCancel;
        break;
    case kBoxYesNoCancel:
        platformButtons = platform::BoxButtons::YesNoCancel;
        break;
    case kBoxYesNo:
        platformButtons = platform::BoxButtons::YesNo;
        break;
    // kBoxOk and unlisted numbers keep the Ok set chosen above.
    default:
        break;
    }
    // The title goes first here but second in our own signature. The answer returns as a plain
    // number, so BoxAnswer has to agree with the platform's values.
    return platform::MessageBox(title, text, platformIcon, platformButtons);
}

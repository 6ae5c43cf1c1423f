// Saving the picture in the browser: the page has no working directory to save into.
#include "core/backend.h"

const bool kPlatformErrorsUnseen = false;

bool platformSaveNumbered(const std::vector<uint8_t> &, std::string &reason) {
    reason = "the page has no folder to save into";
    return false;
}

bool platformSaveReplacing(const char *, const std::vector<uint8_t> &, std::string &reason) {
    reason = "the page has no folder to save into.";
    return false;
}

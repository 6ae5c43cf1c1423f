// The window's commands: what a key press does once translated, saving the picture
// under a numbered name or a chosen one, and printing it. Backends call these from
// their native events and menus; the file and printer work is the platform's.
#include "core/backend.h"

#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr int kMaxPictureNumber = 99999;

// The name coreNameNumbered gave last on this thread, for the notice of the save.
thread_local std::string lastNumberedName;

// Where a numbered picture went: its name in the working folder, in full where that
// folder can be named.
std::string numberedPath(const std::string &name) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    if (error) return name;
    const std::u8string full = (folder / name).u8string();
    return std::string(full.begin(), full.end());
}

// "Cannot save <what>: <reason>." as notice and box texts say it.
std::string cannotSave(const std::string &what, const std::string &reason) {
    return coreSentence("Cannot save " + what + ": " + reason);
}

// The picture's file bytes, or false when there is no memory for them.
bool encodePicture(std::vector<uint8_t> &bytes) {
    try {
        bytes = coreEncodeBmp();
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

void saveNumbered() {
    std::vector<uint8_t> bytes;
    std::string reason = "out of memory";
    if (encodePicture(bytes) && platformSaveNumbered(bytes, reason)) {
        coreShowNotice("Saved the picture as " + coreShownPath(numberedPath(lastNumberedName).c_str()));
        return;
    }
    coreMessage(coreSentence("cannot save the picture: " + reason).c_str());
    if (kPlatformErrorsUnseen) backendShowError(cannotSave("the picture", reason).c_str());
    coreShowNotice(cannotSave("the picture", reason));
}

void saveAs(const char *path) {
    std::vector<uint8_t> bytes;
    std::string reason = "out of memory.";
    if (encodePicture(bytes) && platformSaveReplacing(path, bytes, reason)) {
        coreShowNotice("Saved the picture as " + coreShownPath(path));
        return;
    }
    coreReportError(cannotSave(coreShownPath(path), reason).c_str());
}

} // namespace

void coreApplyKeyEffect(const KeyEffect &effect) {
    // A key for the program: the user has gone on, and the notice with it.
    if (!effect.codes.empty()) coreEndNotice();
    if (!effect.codes.empty()) corePushKeys(effect.codes.data(), effect.codes.size());
    if (effect.command == CORE_COMMAND_SAVE) coreSavePicture();
}

void coreSavePicture(void) {
    try {
        saveNumbered();
    } catch (const std::bad_alloc &) {
        coreMessage("cannot save the picture: out of memory.");
    }
}

void coreSavePictureAs(const char *path) {
    if (path == nullptr || *path == '\0') {
        coreReportError("Cannot save the picture: no file name was given.");
        return;
    }
    try {
        saveAs(path);
    } catch (const std::bad_alloc &) {
        coreReportError("Cannot save the picture: out of memory.");
    }
}

void corePrintPicture(double widthInches, const char *chosen) {
    // A picture narrower than a point, or wider than any paper, is no print.
    if (!(widthInches >= 0.01 && widthInches <= 1000)) {
        coreReportError("Cannot print the picture: the width is out of range.");
        return;
    }
    try {
        std::string printer, error;
        const bool printed = backendPrintPicture(widthInches, chosen, printer, error);
        corePrintFinished(widthInches, printed, printer, error);
    } catch (const std::bad_alloc &) {
        coreReportError("Cannot print the picture: out of memory.");
    }
}

void corePrintFinished(double widthInches, bool printed, const std::string &printer,
                       const std::string &error) {
    if (!printed) {
        coreReportError(coreSentence("Cannot print the picture: " + error).c_str());
        return;
    }
    char width[32];
    snprintf(width, sizeof width, "%g", widthInches);
    if (!printer.empty())
        coreShowNotice(std::string("Sent the picture, ") + width + " in wide, to the printer " + printer);
}

PictureNaming coreNameNumbered(PictureNaming (*give)(const char *name, void *context),
                               void *context, std::string &name) {
    for (int n = 1; n <= kMaxPictureNumber; n++) {
        name = "blotterwhimsey-" + std::to_string(n) + ".bmp";
        const PictureNaming answer = give(name.c_str(), context);
        if (answer == PICTURE_NAME_GIVEN) lastNumberedName = name;
        if (answer != PICTURE_NAME_TAKEN) return answer;
    }
    name.clear();
    return PICTURE_NAME_TAKEN;
}

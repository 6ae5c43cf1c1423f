// FreeType and fontconfig, opened when text first needs them rather than linked: linked,
// they load with the program, most of a millisecond before its main; and fontconfig is
// not needed at all where the usual face file is there (text.cpp).
#pragma once

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <string>

#define BW_FREETYPE_CALLS(X)                                                                       \
    X(FT_Init_FreeType) X(FT_Done_FreeType) X(FT_New_Face) X(FT_Done_Face) X(FT_Set_Char_Size)    \
    X(FT_Load_Char) X(FT_Get_Sfnt_Table)
#define BW_FONTCONFIG_CALLS(X)                                                                     \
    X(FcInit) X(FcPatternCreate) X(FcPatternDestroy) X(FcPatternAddString)                         \
    X(FcPatternAddInteger) X(FcConfigSubstitute) X(FcDefaultSubstitute) X(FcFontSort)             \
    X(FcFontSetDestroy) X(FcPatternGetString) X(FcPatternGetBool) X(FcPatternGetInteger)           \
    X(FcPatternGetCharSet) X(FcCharSetHasChar)

#define BW_FONT_CALL_MEMBER(name) decltype(&::name) name;
struct FreeTypeCalls {
    BW_FREETYPE_CALLS(BW_FONT_CALL_MEMBER)
};
struct FontconfigCalls {
    BW_FONTCONFIG_CALLS(BW_FONT_CALL_MEMBER)
};
#undef BW_FONT_CALL_MEMBER

// The library's calls, opened the first time; null, with what is wrong in `error`, when
// the library or one of its calls is missing. Any thread.
const FreeTypeCalls *freeTypeCalls(std::string &error);
const FontconfigCalls *fontconfigCalls(std::string &error);

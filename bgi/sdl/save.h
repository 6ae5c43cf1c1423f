// F12: the picture saved as a BMP file in the working directory.
#pragma once

// Saves the picture as blotterwhimsey-N.bmp, the first N whose file does not exist yet;
// never replaces a file. A failure is said on standard error; nothing else happens.
void savePictureFile(void);

// A private CUPS server for printing tests: cupsd with a configuration of its own in a
// temporary folder, reached only through its own socket, with one cups-pdf printer
// that writes each job as a PDF file into a folder of the test's. The system's CUPS is
// never touched. Also the measure of a printed picture.
#pragma once

#include <string>
#include <sys/types.h>

struct CupsServer {
    pid_t pid = -1;      // cupsd, leader of its own process group
    std::string folder;  // configuration, spool, logs
    std::string socket;  // for CUPS_SERVER
    std::string output;  // where the printer's PDF files appear
    std::string printer; // the queue's name, the server's default
    std::string printerConfig; // cups-pdf's file for this printer (it reads only /etc/cups)
};

// A new folder <temp>/<prefix>-<pid>.XXXXXX for this test process; first removes every
// such folder of a process that has ended (a test that was killed). Empty when none
// could be made.
std::string makeOwnedTempFolder(const std::string &prefix);

// Starts the server and adds the printer (A4 by default, no scaling); false with the
// reason, nothing left running, when it cannot (no cupsd, cups-pdf or root). The
// server ends when the test process does, however it ends; what a killed test left (a
// server, cups-pdf's file in /etc/cups, the folder) is removed at the next start.
bool startCupsServer(CupsServer &server, std::string &why);
// Ends the server's process group and removes its files.
void stopCupsServer(CupsServer &server);
// The path of the first PDF file in the printer's folder once it is complete, or empty
// after timeoutMs.
std::string waitForPrintedFile(const CupsServer &server, int timeoutMs);

// The size in inches of the printed picture on the first page of a PDF file: the box
// round every pixel that is not white, rendered at `dpi` with pdftoppm. False with the
// reason when it cannot be rendered or the page is blank. `dark` gets the share of the
// box's pixels that are dark (below half grey: the picture's black background);
// `offsetX` and `offsetY`, where given, how far the box's centre lies right of and
// below the page's, in inches.
bool measurePrintedPicture(const std::string &pdf, int dpi, double &widthInches,
                           double &heightInches, double &dark, std::string &why,
                           double *offsetX = nullptr, double *offsetY = nullptr);

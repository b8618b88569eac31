/*
 * Runs the event loop for the main window, which is destroyed before the application.
 */
#include "app/TApplication.h"
#include "main/MainUnit.h"

int main(int argc, char* argv[]) {
    quorvel::TApplication application(argc, argv);
    quorvel::TMainForm mainForm;
    mainForm.show();
    return quorvel::TApplication::exec();
}

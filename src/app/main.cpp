/*
 * Runs the application unless parsing the command line already yields an exit code.
 */
#include "app/App.h"

int main(int argc, char** argv) {
    app::AppOptions options;
    if (auto code = app::parseCommandLine(argc, argv, options)) return *code;
    return app::run(options);
}

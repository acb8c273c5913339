/*
 * Program entry point; the setup and event loop live in runVoxtrel().
 */
#include "shell/Startup.h"

int main(int argc, char *argv[])
{
    return runVoxtrel(argc, argv);
}

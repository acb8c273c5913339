#pragma once

// Builds the application and runs its event loop; returns the process exit code.
int runVoxtrel(int argc, char *argv[]);

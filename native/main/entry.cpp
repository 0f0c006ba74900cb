/*
 * Hands control to app_main, whose result becomes the exit status.
 */
#include "main/app.h"

int main() { return bramble::app_main(); }

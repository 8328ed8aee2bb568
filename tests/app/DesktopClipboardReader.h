#pragma once
// The desktop tests run themselves as another application that pastes: with
// the arguments "--print-clipboard primary" (or "clipboard") the program
// prints what a paste from there gets and returns 0; otherwise it returns -1
// and does nothing.
int PrintClipboardIfAsked(int argc, char** argv);

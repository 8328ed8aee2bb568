#pragma once
// A form built on a plain widget is, to a screen reader, the window it is on
// screen. Qt reports any plain widget as a client area ("filler"), a top-level
// one too; once installed, a plain top-level widget reports the window role.

void InstallAccessibleWindowRole();

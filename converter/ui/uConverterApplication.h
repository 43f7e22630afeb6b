#pragma once
// The program-wide settings of the converter's Qt application, made once at start-up
// before the main window: the program's identity (the caption of its message boxes),
// the application name and the desktop entry its windows belong to.

void InitConverterApplication();

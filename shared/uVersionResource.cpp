#include "uVersionResource.h"

#ifndef DORVI_FILE_VERSION
#define DORVI_FILE_VERSION "3.0.4.0"
#endif

const TVersionResource ConverterVersionResource{{
    "DORVI Project", "DORVI V2 to DORVI.xml (v3) Converter", DORVI_FILE_VERSION, "DorviConverter",
    "Copyright (C) DORVI Project", "", "DorviConverter", "DORVI.xml (v3) Tools", DORVI_FILE_VERSION,
    "", "DORVI Project"}};

const TVersionResource HandlerVersionResource{{
    "DORVI Project", "DORVI.xml (v3) Protocol Handler", DORVI_FILE_VERSION, "DorviProtocolHandler",
    "Copyright (C) DORVI Project", "", "DorviProtocolHandler", "DORVI.xml (v3) Tools",
    DORVI_FILE_VERSION, "", "DORVI Project"}};

namespace {
const TVersionResource* CurrentResource = nullptr;
}

const TVersionResource* SetProgramVersionResource(const TVersionResource* Resource) {
  const TVersionResource* previous = CurrentResource;
  CurrentResource = Resource;
  return previous;
}

const TVersionResource* ProgramVersionResource() { return CurrentResource; }

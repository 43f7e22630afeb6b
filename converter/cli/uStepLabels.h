#pragma once
// The labels under which a front end shows the fifteen steps of a conversion run.

inline constexpr int StepCount = 15;

inline constexpr const char* StepLabels[StepCount] = {
    "Read label.txt and index files",
    "Fill header information",
    "Fill company information",
    "Fill product information",
    "Fill active substance information",
    "Fill concentration information",
    "Create documents",
    "Fill table of content",
    "Create hyperlinks",
    "Copy attachments",
    "Copy additional files",
    "Check for duplicate documents",
    "Replace document by equivalent attachment",
    "Save dorvi.xml",
    "Copy content of utils directory",
};

#pragma once
// The questions a conversion asks, each with its identity and fields beside the exact
// text a person reads, so that a front end answering for a person decides by what is
// asked and never by the words.

#include <string>

#include "uUserInterface.h"

// Whether to replace the submission in the version folder (it holds an index.html).
TQuestion OverwriteSubmissionQuestion(const std::string& VersionPath);

// The request to make a volume's page images available: VolumeFolder is where they are
// looked for (the part of the path before its PAGES folder).
// MissingImage: the page image when its own folder is there (the volume is, and the
// image is missing from it), else empty.
TQuestion InsertVolumeQuestion(const std::string& Volume, const std::string& VolumeFolder,
                               const std::string& MissingImage = {});

// The folder prompt for a volume that was not found, starting in StartFolder.
TQuestion VolumeFolderQuestion(const std::string& Volume, const std::string& StartFolder);

// Whether to go on although the pages of an attachment (or of a document) cannot be
// counted; Path is its file.
TQuestion UnreadablePageCountQuestion(bool OfAttachment, const std::string& Path);

// Whether to replace a document's PDF by an attachment of as many pages.
TQuestion ReplaceDocumentQuestion(const std::string& Document, const std::string& Attachment, int PageCount);

// Whether to use an attachment that is not PDF/A compliant; File is its path.
TQuestion UseNonPdfAQuestion(const std::string& File);

/*
 * Sorts keyed items into numbered folders of limited size. A key that FindOrAdd does not find
 * becomes a new item: the list's own CreateItem picks its class, the folder list places it, and
 * only then is it stored and indexed. Lists own their items and folders through unique_ptrs, so
 * the raw pointers handed out stay good when the vectors grow. The folder size passes from the top
 * object to both document lists and on to each document's attachment list.
 */
#include "uDorviAttachments.h"

int TFolderList::AssignFolder(TCustomAttachmentItem& Item) {
  TFolderItem* folder = nullptr;
  // Only the last folder is checked, since a new one is opened only when it is full. With
  // FilesPerFolder 2, five items get folders 0, 0, 1, 1, 2; with 0 or less, each item gets a
  // folder of its own.
  if (!FItems.empty() && FItems.back()->Count < FilesPerFolder) {
    folder = FItems.back().get();
  } else {
    if (Count() >= MaxFolders) return -1;
    auto created = std::make_unique<TFolderItem>();
    created->Index = Count();
    folder = created.get();
    FItems.push_back(std::move(created));
  }
  ++folder->Count;
  Item.Folder = folder;
  return folder->Index;
}

TCustomDorviAttachmentList::TCustomDorviAttachmentList(int FilesPerFolder)
    : FilesPerFolder(FilesPerFolder) {
  Folders.FilesPerFolder = FilesPerFolder;
}

TCustomDorviAttachmentList::~TCustomDorviAttachmentList() = default;

bool TCustomDorviAttachmentList::Find(std::string_view Key, TCustomAttachmentItem*& Item) const {
  const auto it = FIndex.find(std::string(Key));
  Item = it == FIndex.end() ? nullptr : it->second;
  return Item != nullptr;
}

// Does not look for an existing item: a repeated Key gives a second item that Find does not
// return. FindOrAdd avoids that.
TCustomAttachmentItem* TCustomDorviAttachmentList::Add(std::string_view Key) {
  std::unique_ptr<TCustomAttachmentItem> item = CreateItem();
  item->Key = std::string(Key);
  // No folder left: the item is not kept.
  if (Folders.AssignFolder(*item) < 0) return nullptr;
  TCustomAttachmentItem* added = item.get();
  FItems.push_back(std::move(item));
  FIndex.emplace(added->Key, added);  // keeps the first item of a key
  return added;
}

TCustomAttachmentItem* TCustomDorviAttachmentList::FindOrAdd(std::string_view Key) {
  TCustomAttachmentItem* item = nullptr;
  return Find(Key, item) ? item : Add(Key);
}

TAttachmentList::TAttachmentList(TDocumentItem* Owner)
    : TCustomDorviAttachmentList(Owner->Owner->FilesPerFolder), Owner(Owner) {}

std::unique_ptr<TCustomAttachmentItem> TAttachmentList::CreateItem() {
  return std::make_unique<TAttachmentItem>(this);
}

TDocumentItem::TDocumentItem(TCustomDorviAttachmentList* Owner)
    : TCustomAttachmentItem(Owner), Attachments(std::make_unique<TAttachmentList>(this)) {}

TDocumentList::TDocumentList(TDorviAttachments* Owner)
    : TCustomDorviAttachmentList(Owner->FilesPerFolder), Owner(Owner) {}

std::unique_ptr<TCustomAttachmentItem> TDocumentList::CreateItem() {
  return std::make_unique<TDocumentItem>(this);
}

// The lists read FilesPerFolder through this pointer while being built, so that member must stay
// declared before them.
TDorviAttachments::TDorviAttachments(int FilesPerFolder)
    : FilesPerFolder(FilesPerFolder),
      ConfidentialDocuments(std::make_unique<TDocumentList>(this)),
      StandardDocuments(std::make_unique<TDocumentList>(this)) {}

TDocumentList& TDorviAttachments::DocumentList(bool Confidential) const {
  return Confidential ? *ConfidentialDocuments : *StandardDocuments;
}

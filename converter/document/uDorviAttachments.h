#pragma once
// Bookkeeping of the attachment folders: one directory per document, grouped into
// numbered folders of limited size (at most 1000 folders per list). Confidential and
// standard documents are numbered separately.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TCustomAttachmentItem;
class TCustomDorviAttachmentList;
class TDorviAttachments;
class TDocumentItem;

// A numbered folder and how many items were placed in it.
class TFolderItem {
 public:
  int Index = 0;
  int Count = 0;
};

// The folders handed out by one list, numbered 0, 1, 2, ... without gaps.
class TFolderList {
 public:
  static constexpr int MaxFolders = 1000;

  int FilesPerFolder = 0;

  // Places Item in the last folder while it has room, else in a new folder; -1 (and
  // no change) when all MaxFolders folders exist and the last one is full.
  int AssignFolder(TCustomAttachmentItem& Item);

  int Count() const { return static_cast<int>(FItems.size()); }
  TFolderItem& operator[](int Index) const { return *FItems[static_cast<std::size_t>(Index)]; }

 private:
  std::vector<std::unique_ptr<TFolderItem>> FItems;
};

class TCustomAttachmentItem {
 public:
  explicit TCustomAttachmentItem(TCustomDorviAttachmentList* Owner) : Owner(Owner) {}
  virtual ~TCustomAttachmentItem() = default;
  TCustomAttachmentItem(const TCustomAttachmentItem&) = delete;
  TCustomAttachmentItem& operator=(const TCustomAttachmentItem&) = delete;

  TCustomDorviAttachmentList* const Owner;
  TFolderItem* Folder = nullptr;  // not owned; set when the item is placed
  std::string Key;
};

// An ordered list of items, one per key, with the folders it handed out.
class TCustomDorviAttachmentList {
 public:
  explicit TCustomDorviAttachmentList(int FilesPerFolder);
  virtual ~TCustomDorviAttachmentList();
  TCustomDorviAttachmentList(const TCustomDorviAttachmentList&) = delete;
  TCustomDorviAttachmentList& operator=(const TCustomDorviAttachmentList&) = delete;

  // The first item whose Key equals Key exactly (letter case counts).
  bool Find(std::string_view Key, TCustomAttachmentItem*& Item) const;
  // A new item for Key placed in a folder; none (and no item) when no folder is left.
  TCustomAttachmentItem* Add(std::string_view Key);
  TCustomAttachmentItem* FindOrAdd(std::string_view Key);

  int Count() const { return static_cast<int>(FItems.size()); }
  TCustomAttachmentItem& operator[](int Index) const { return *FItems[static_cast<std::size_t>(Index)]; }

  const int FilesPerFolder;
  TFolderList Folders;

 protected:
  // A new, empty item of the list's item class.
  virtual std::unique_ptr<TCustomAttachmentItem> CreateItem() = 0;

 private:
  std::vector<std::unique_ptr<TCustomAttachmentItem>> FItems;
  // Key -> first item with that key, so that lookups stay fast for 500 000 keys.
  std::unordered_map<std::string, TCustomAttachmentItem*> FIndex;
};

// The attachments of one document (kept for completeness; the conversion leaves it empty).
class TAttachmentList : public TCustomDorviAttachmentList {
 public:
  explicit TAttachmentList(TDocumentItem* Owner);
  TDocumentItem* const Owner;

 protected:
  std::unique_ptr<TCustomAttachmentItem> CreateItem() override;
};

class TAttachmentItem : public TCustomAttachmentItem {
 public:
  using TCustomAttachmentItem::TCustomAttachmentItem;
};

class TDocumentItem : public TCustomAttachmentItem {
 public:
  explicit TDocumentItem(TCustomDorviAttachmentList* Owner);
  std::unique_ptr<TAttachmentList> Attachments;
};

class TDocumentList : public TCustomDorviAttachmentList {
 public:
  explicit TDocumentList(TDorviAttachments* Owner);
  TDorviAttachments* const Owner;

 protected:
  std::unique_ptr<TCustomAttachmentItem> CreateItem() override;
};

class TDorviAttachments {
 public:
  explicit TDorviAttachments(int FilesPerFolder);

  // The confidential list for true, the standard list for false.
  TDocumentList& DocumentList(bool Confidential) const;

  const int FilesPerFolder;
  const std::unique_ptr<TDocumentList> ConfidentialDocuments;
  const std::unique_ptr<TDocumentList> StandardDocuments;
};

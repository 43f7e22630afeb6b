/*
 * Checks how keys are spread over numbered folders. The number given to TDorviAttachments is the
 * capacity of a folder; FindOrAdd returns the existing item or adds one in the first folder with
 * room, and Find only looks up. The tests read the result through the item's folder index and the
 * counts of the list and its folders.
 */
#include <gtest/gtest.h>

#include <string>

#include "uDorviAttachments.h"
#include "uDorviXmlId.h"

namespace {
// A null item gives -1, which matches no expected index, so a refused key shows up as a failed
// comparison and not as a crash.
int FolderOf(TCustomAttachmentItem* Item) { return Item ? Item->Folder->Index : -1; }
}  // namespace

TEST(Attachments, FoldersFillOneAfterTheOther) {
  TDorviAttachments attachments(2);
  TDocumentList& list = attachments.DocumentList(false);
  EXPECT_EQ(FolderOf(list.FindOrAdd("IDD00001")), 0);
  EXPECT_EQ(FolderOf(list.FindOrAdd("IDD00002")), 0);
  EXPECT_EQ(FolderOf(list.FindOrAdd("IDD00003")), 1);
  // Adding a known key must return the same object and use no further place, hence the count of 3
  // below.
  TCustomAttachmentItem* again = list.FindOrAdd("IDD00001");
  EXPECT_EQ(again, &list[0]);
  EXPECT_EQ(FolderOf(again), 0);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Folders[0].Count, 2);
  EXPECT_EQ(list.Folders[1].Count, 1);
}

TEST(Attachments, ConfidentialAndStandardNumberSeparately) {
  TDorviAttachments attachments(500);
  EXPECT_EQ(&attachments.DocumentList(true), attachments.ConfidentialDocuments.get());
  EXPECT_EQ(&attachments.DocumentList(false), attachments.StandardDocuments.get());
  EXPECT_EQ(FolderOf(attachments.DocumentList(true).FindOrAdd("IDD00001")), 0);
  EXPECT_EQ(FolderOf(attachments.DocumentList(false).FindOrAdd("IDD00002")), 0);
  // With 500 places per folder a shared list would also have put both keys in folder 0; the counts
  // of 1 are what prove the lists separate.
  EXPECT_EQ(attachments.DocumentList(true).Count(), 1);
  EXPECT_EQ(attachments.DocumentList(false).Count(), 1);
}

TEST(Attachments, FindComparesKeysExactly) {
  TDorviAttachments attachments(500);
  TDocumentList& list = attachments.DocumentList(false);
  list.FindOrAdd("IDD00001");
  // Starts out non-null, so the check for null below shows that a failed Find resets it.
  TCustomAttachmentItem* item = &list[0];
  EXPECT_FALSE(list.Find("idd00001", item));
  EXPECT_EQ(item, nullptr);
  EXPECT_TRUE(list.Find("IDD00001", item));
  EXPECT_EQ(item->Key, "IDD00001");
}

// 1000 folders are the limit; the key after the last place gets none and is not kept.
TEST(Attachments, AtMostOneThousandFolders) {
  // Two capacities show that the limit applies to folders and not to items. With 2 per folder,
  // keys 1 and 2 belong in folder 0 and key 2000 in (2000 - 1) / 2 = 999.
  for (int perFolder : {1, 2}) {
    TDorviAttachments attachments(perFolder);
    TDocumentList& list = attachments.DocumentList(false);
    const int places = 1000 * perFolder;
    for (int k = 1; k <= places; ++k)
      ASSERT_EQ(FolderOf(list.FindOrAdd(MakeIdFromNumber(k, idkDocument))), (k - 1) / perFolder)
          << perFolder << " per folder, key " << k;
    EXPECT_EQ(list.FindOrAdd("IDD99999"), nullptr) << perFolder;
    EXPECT_EQ(list.Count(), places) << perFolder;
    EXPECT_EQ(list.Folders.Count(), 1000) << perFolder;
    TCustomAttachmentItem* item = nullptr;
    EXPECT_FALSE(list.Find("IDD99999", item));
    // An existing key is still found.
    EXPECT_EQ(FolderOf(list.FindOrAdd("IDD00001")), 0);
  }
}

TEST(Attachments, ItemsKnowTheirOwners) {
  TDorviAttachments attachments(3);
  TDocumentList& list = attachments.DocumentList(true);
  EXPECT_EQ(list.Owner, &attachments);
  EXPECT_EQ(list.FilesPerFolder, 3);
  // FindOrAdd returns the base type, so the cast is what checks that a document list creates
  // document items.
  auto* document = dynamic_cast<TDocumentItem*>(list.FindOrAdd("IDD00001"));
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->Owner, &list);
  EXPECT_EQ(document->Attachments->Owner, document);
  // The capacity set at the top must also reach the attachment list nested in each document.
  EXPECT_EQ(document->Attachments->FilesPerFolder, 3);
  auto* attachment = document->Attachments->FindOrAdd("IDA00001");
  EXPECT_NE(dynamic_cast<TAttachmentItem*>(attachment), nullptr);
  EXPECT_EQ(FolderOf(attachment), 0);
}

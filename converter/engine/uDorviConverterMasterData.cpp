// Steps 01 to 05: the dossier header and its companies, products, active substances and
// concentrations, each from the rows of its table that belong to the version's UHID.

#include "uDorviConverter.h"
#include "uDorviV2IndexFile.h"
#include "uDorviV2LabelFile.h"
#include "uDorviXml.h"
#include "uDorviXmlId.h"
#include "uGlobalConfig.h"

namespace {

// One attribute of an element: its name and the table column that gives its value.
struct TColumnAttribute {
  // Points to text that must outlive the table; the tables below use string literals.
  const char* Name;
  // Zero-based index passed to Row.Fields, so it must follow the column order of the table
  // concerned.
  int Column;
};

}  // namespace

// Uses the first row whose UHID matches and then leaves the step; later rows with the same UHID
// are ignored. The error after the loop is reached only when no row matched.
bool TDorviConverter::FillHeader() {
  return RunStep(1, TStepKind::Plain, [this] {
    // A missing table ends the step without an error, unlike a table that is present but has no
    // row for the UHID.
    if (!DhHas) return;
    for (int i = 0; i < DhHas->RowCount(); ++i) {
      const TDorviV2Row& Row = DhHas->RowByIndex(i);
      if (!SameText(Row.Fields(0), Uhid)) continue;
      TDorviXmlBaseNode* Header = Xml->HeaderNode();
      const std::string Id = MakeId(Row.Fields(0), idkHeader);
      Header->SetAttribute("id", Id);
      // Progress counts table rows, not matches: a match in the third of ten rows is reported as 3
      // of 10.
      DoProgressCount(Header, Id, DhHas->RowCount(), i + 1);
      const std::string VolumeName = LabelFile ? LabelFile->GetVolumeName() : std::string();
      Header->SetAttribute("dossierTitle", Row.Fields(1));
      Header->SetAttribute("dossierSubtitle", Row.Fields(2));
      // At most the first eight characters are taken: "ABCDEFGH01" gives "ABCDEFGH", and a shorter
      // or empty name is used whole because substr from position 0 does not fail.
      Header->SetAttribute("uniqueDossierID", VolumeName.substr(0, 8));
      Header->SetAttribute("authority", Row.Fields(3));
      Header->SetAttribute("guideline", Row.Fields(4));
      Header->SetAttribute("regulation", Row.Fields(5));
      Header->SetAttribute("rapporteur", Row.Fields(6));
      return;
    }
    AddErrorFmt("Could not locate valid header information for UHID %s ind DH_HAS", Uhid);
  });
}

bool TDorviConverter::FillCompanies() {
  return RunStep(2, TStepKind::Plain, [this] {
    // This is the one table of steps 1 to 5 whose absence is recorded as an error. A table without
    // rows for the UHID adds no company and no error.
    if (!DhCom) {
      AddError("No company information found in dh_com");
      return;
    }
    static constexpr TColumnAttribute Columns[] = {
        {"name", 2}, {"code", 3}, {"country", 4}, {"countryCode", 5}};
    for (int i = 0; i < DhCom->RowCount(); ++i) {
      const TDorviV2Row& Row = DhCom->RowByIndex(i);
      // Column 0 holds the row's own id here and column 1 the UHID, whereas the header table has
      // the UHID in column 0.
      if (!SameText(Row.Fields(1), Uhid)) continue;
      TDorviXmlBaseNode* Node = Xml->AddCompany();
      const std::string Id = MakeId(Row.Fields(0), idkCompany);
      Node->SetAttribute("id", Id);
      DoProgressCount(Node, Id, DhCom->RowCount(), i + 1);
      for (const auto& [Name, Column] : Columns) Node->SetAttribute(Name, Row.Fields(Column));
    }
  });
}

bool TDorviConverter::FillProducts() {
  return RunStep(3, TStepKind::Plain, [this] {
    if (!DhPro) return;
    for (int i = 0; i < DhPro->RowCount(); ++i) {
      const TDorviV2Row& Row = DhPro->RowByIndex(i);
      // Tested before AddProduct, so rows of other dossiers leave no empty node in the tree.
      if (!SameText(Row.Fields(1), Uhid)) continue;
      TDorviXmlBaseNode* Node = Xml->AddProduct();
      const std::string Id = MakeId(Row.Fields(0), idkProduct);
      Node->SetAttribute("id", Id);
      DoProgressCount(Node, Id, DhPro->RowCount(), i + 1);
      Node->SetAttribute("name", Row.Fields(2));
      Node->SetAttribute("formulation", Row.Fields(3));
      Node->SetAttribute("annex", FlagToBoolText(Row.Fields(4)));
    }
  });
}

bool TDorviConverter::FillActiveSubstances() {
  return RunStep(4, TStepKind::Plain, [this] {
    if (!DhAsu) return;
    // The annex column is taken as it stands, unlike the product's flag.
    static constexpr TColumnAttribute Columns[] = {
        {"name", 2}, {"cipac", 3}, {"cas", 4}, {"annex", 5}};
    for (int i = 0; i < DhAsu->RowCount(); ++i) {
      const TDorviV2Row& Row = DhAsu->RowByIndex(i);
      if (!SameText(Row.Fields(1), Uhid)) continue;
      TDorviXmlBaseNode* Node = Xml->AddActiveSubstance();
      const std::string Id = MakeId(Row.Fields(0), idkActiveSubstance);
      Node->SetAttribute("id", Id);
      DoProgressCount(Node, Id, DhAsu->RowCount(), i + 1);
      for (const auto& [Name, Column] : Columns) Node->SetAttribute(Name, Row.Fields(Column));
    }
  });
}

// These rows are not matched by UHID. A row belongs to the dossier when both its product and its
// substance are already in the header, so steps 3 and 4 must have run first.
bool TDorviConverter::FillConcentrations() {
  return RunStep(5, TStepKind::Plain, [this] {
    if (!DhRps) return;
    for (int i = 0; i < DhRps->RowCount(); ++i) {
      const TDorviV2Row& Row = DhRps->RowByIndex(i);
      // The id must be built with the same kind as in FillProducts, and the next one as in
      // FillActiveSubstances; otherwise the lookup finds nothing and the row is skipped.
      const std::string ProductId = MakeId(Row.Fields(0), idkProduct);
      const std::string SubstanceId = MakeId(Row.Fields(1), idkActiveSubstance);
      if (!Xml->FindInHeader(ProductId) || !Xml->FindInHeader(SubstanceId)) continue;
      TDorviXmlBaseNode* Node = Xml->AddConcentration();
      // Numbered by the row's position, so a skipped row leaves a gap in the ids.
      const std::string Id = MakeIdFromNumber(i + 1, idkConcentration);
      Node->SetAttribute("id", Id);
      DoProgressCount(Node, Id, DhRps->RowCount(), i + 1);
      Node->SetAttribute("concentration", Row.Fields(2));
      // Stores the converted ids rather than the raw column values, so they equal the "id"
      // attributes of the product and substance nodes.
      Node->SetAttribute("productId", ProductId);
      Node->SetAttribute("substanceId", SubstanceId);
    }
  });
}

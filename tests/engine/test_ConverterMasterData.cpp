// Steps 01 to 05: the header and its companies, products, active substances and
// concentrations.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/uTestDossier.h"
#include "uDorviXml.h"

using namespace dorvi_test;
using ::testing::ElementsAre;

namespace {

// The attribute entries of every header child whose element name is Name.
std::vector<std::vector<std::string>> ChildrenOf(const TDorviConverter& Converter,
                                                 std::string_view Name) {
  // The entries are "name=value" texts in the order they were set, and the children keep their
  // order in the header, so callers can compare both orders directly.
  std::vector<std::vector<std::string>> Result;
  for (const auto& Child : Converter.Xml->HeaderNode()->Children())
    if (Child->ElementName() == Name) Result.push_back(Child->Attributes());
  return Result;
}

// Runs step 00 and steps 01 to 05 on a dossier with the given tables; records the
// element progress as "text percent".
struct TMasterDataRun {
  TConverterRun Run;
  std::vector<std::string> Progress;
  TDorviConverter* Converter = nullptr;
  bool Result = false;

  explicit TMasterDataRun(const std::map<std::string, TRows>& Tables) {
    Run.WriteSource(Tables);
    Converter = &Run.NewConverter();
    // The handler is set before the steps run, otherwise the header's progress would be missed. It
    // holds a pointer to this object, so a copy of the struct would still report to the first one.
    Converter->OnProgress = [this](TDorviXmlBaseNode*, const std::string& Text, int Percent) {
      Progress.push_back(Text + " " + std::to_string(Percent));
    };
    Converter->ReadLabelFile();
    Converter->LoadIndexFiles();
    // The chain ends at the first step that fails, and later steps then send no notification.
    // Tests rely on this when they expect a trace to end with the failed step.
    Result = Converter->FillHeader() && Converter->FillCompanies() && Converter->FillProducts() &&
             Converter->FillActiveSubstances() && Converter->FillConcentrations();
  }
};

}  // namespace

TEST(ConverterMasterData, HeaderFromTheFirstRowOfTheUhid) {
  auto Tables = SmallDossierTables();
  // UHIDs are compared without regard to letter case, so "uh1" matches the dossier's UH1 and the
  // third row is not used. The id takes the spelling of the row, which gives IDH00uh1.
  Tables["dh_has"] = {"UH0|Other", "uh1|First|Sub||Guide|Reg|Rapp", "UH1|Second|x|x|x|x|x"};
  TMasterDataRun M(Tables);
  ASSERT_TRUE(M.Result) << M.Converter->GetErrorText();
  // The empty authority is left out; the volume name gives the dossier id.
  EXPECT_THAT(M.Converter->Xml->HeaderNode()->Attributes(),
              ElementsAre("id=IDH00uh1", "dossierTitle=First", "dossierSubtitle=Sub",
                          "uniqueDossierID=ABCDEFGH", "guideline=Guide", "regulation=Reg",
                          "rapporteur=Rapp"));
  // Progress counts table rows: the header was found in row 2 of 3, which is 67 percent.
  EXPECT_EQ(M.Progress.front(), "IDH00uh1 67");
}

TEST(ConverterMasterData, HeaderMissingForTheUhidFailsStepOne) {
  auto Tables = SmallDossierTables();
  Tables["dh_has"] = {"UH2|Other|x|x|x|x|x"};
  TMasterDataRun M(Tables);
  EXPECT_FALSE(M.Result);
  EXPECT_EQ(M.Converter->GetErrorText(),
            "Could not locate valid header information for UHID UH1 ind DH_HAS");
  EXPECT_TRUE(M.Converter->Xml->HeaderNode()->Attributes().empty());
  // No code after 201 appears, since the steps for companies and the rest depend on step 01
  // succeeding.
  EXPECT_THAT(M.Run.Ui.StepTrace(), ElementsAre("201:3", "201:0"));
}

TEST(ConverterMasterData, AStepZeroErrorFailsStepOneEvenWithAHeader) {
  auto Tables = SmallDossierTables();
  Tables.erase("dc_toc");
  TMasterDataRun M(Tables);
  EXPECT_FALSE(M.Result);
  // The header itself was filled from an intact dh_has. Step 01 fails because of the error
  // recorded while the index files were loaded, which keeps a run from going on with incomplete
  // tables.
  EXPECT_EQ(M.Converter->Xml->HeaderNode()->GetAttribute("id"), "IDH00UH1");
  EXPECT_THAT(M.Run.Ui.StepTrace(), ElementsAre("201:3", "201:0"));
}

TEST(ConverterMasterData, CompaniesOfTheUhidWithProgress) {
  struct TCase {
    const char* Name;
    TRows DhCom;
    std::vector<std::vector<std::string>> Companies;
    std::vector<std::string> Progress;
  };
  // Empty columns leave their attribute out, as for company C. Rows with the same number are not
  // merged: number 5 gives two elements with the same id.
  const std::vector<TCase> Cases = {
      {"three of three",
       {"1|UH1|A|a|DE|de", "2|uh1|B|b|FR|fr", "3|UH1|C||IT|"},
       {{"id=IDC00001", "name=A", "code=a", "country=DE", "countryCode=de"},
        {"id=IDC00002", "name=B", "code=b", "country=FR", "countryCode=fr"},
        {"id=IDC00003", "name=C", "country=IT"}},
       {"IDC00001 33", "IDC00002 67", "IDC00003 100"}},
      {"another UHID only", {"1|UH2|A|a|DE|de"}, {}, {}},
      {"same number twice",
       {"5|UH1|A|a|DE|de", "5|UH1|A|a|DE|de"},
       {{"id=IDC00005", "name=A", "code=a", "country=DE", "countryCode=de"},
        {"id=IDC00005", "name=A", "code=a", "country=DE", "countryCode=de"}},
       {"IDC00005 50", "IDC00005 100"}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    auto Tables = SmallDossierTables();
    Tables["dh_com"] = Case.DhCom;
    // Without these tables the later steps add no progress entries. The result is still expected
    // to be true, so a missing product, substance or concentration table is no error, unlike a
    // missing dh_com.
    Tables.erase("dh_pro");
    Tables.erase("dh_asu");
    Tables.erase("dh_rps");
    TMasterDataRun M(Tables);
    EXPECT_TRUE(M.Result) << M.Converter->GetErrorText();
    EXPECT_EQ(ChildrenOf(*M.Converter, "company"), Case.Companies);
    // The first entry belongs to the header and is skipped. The default tables must therefore
    // yield a header, or there would be no first entry to step over.
    EXPECT_EQ(std::vector<std::string>(M.Progress.begin() + 1, M.Progress.end()), Case.Progress);
  }
}

TEST(ConverterMasterData, MissingCompanyTableFailsStepTwoOnly) {
  auto Tables = SmallDossierTables();
  Tables.erase("dh_com");
  TMasterDataRun M(Tables);
  EXPECT_FALSE(M.Result);
  EXPECT_EQ(M.Converter->GetErrorText(), "No company information found in dh_com");
  EXPECT_THAT(M.Run.Ui.StepTrace(), ElementsAre("201:3", "201:1", "202:3", "202:0"));
}

TEST(ConverterMasterData, AnnexOfProductsIsAFlagAndOfSubstancesTakenAsItStands) {
  auto Tables = SmallDossierTables();
  // For products "1" and "10" count as true, while "0", "yes" and an empty text count as false, so
  // the attribute is always present in these rows. For substances the text is copied, and an empty
  // one leaves the attribute out.
  Tables["dh_pro"] = {"1|UH1|P1|WG|1", "2|UH1|P2|WG|0", "3|UH1|P3|WG|yes", "4|UH1|P4|WG|",
                      "5|UH1|P5|WG|10"};
  Tables["dh_asu"] = {"1|UH1|S1|c|cas|1", "2|UH1|S2|c|cas|", "3|UH1|S3|||no"};
  // An empty table is accepted: step 05 succeeds and adds no concentration.
  Tables["dh_rps"] = {};
  TMasterDataRun M(Tables);
  ASSERT_TRUE(M.Result) << M.Converter->GetErrorText();
  std::vector<std::string> ProductAnnex;
  // Taking the last entry works because annex is the last attribute set on a product.
  for (const auto& Product : ChildrenOf(*M.Converter, "product")) ProductAnnex.push_back(Product.back());
  EXPECT_THAT(ProductAnnex, ElementsAre("annex=true", "annex=false", "annex=false", "annex=false",
                                        "annex=true"));
  EXPECT_THAT(ChildrenOf(*M.Converter, "active-substance"),
              ElementsAre(ElementsAre("id=IDS00001", "name=S1", "cipac=c", "cas=cas", "annex=1"),
                          ElementsAre("id=IDS00002", "name=S2", "cipac=c", "cas=cas"),
                          ElementsAre("id=IDS00003", "name=S3", "annex=no")));
}

TEST(ConverterMasterData, ConcentrationsSkipRowsWithoutProductOrSubstance) {
  auto Tables = SmallDossierTables();
  // Padded and unpadded numbers name the same element; product 3 and substance 2 are
  // missing.
  Tables["dh_pro"] = {"00001|UH1|P1|WG|1", "2|UH1|P2|WG|1", "4|UH1|P4|WG|1"};
  Tables["dh_asu"] = {"1|UH1|S1|c|cas|1"};
  // The first column names the product and the second the substance. "00001" in the fourth row
  // finds the substance stored as "1", since both lead to IDS00001.
  Tables["dh_rps"] = {"1|1|10 g/l", "2|1|20 g/l", "3|1|30 g/l", "4|00001|40 g/l", "5|2|50 g/l"};
  TMasterDataRun M(Tables);
  ASSERT_TRUE(M.Result) << M.Converter->GetErrorText();
  EXPECT_THAT(ChildrenOf(*M.Converter, "concentration"),
              ElementsAre(ElementsAre("id=IDO00001", "concentration=10 g/l", "productId=IDP00001",
                                      "substanceId=IDS00001"),
                          ElementsAre("id=IDO00002", "concentration=20 g/l", "productId=IDP00002",
                                      "substanceId=IDS00001"),
                          ElementsAre("id=IDO00004", "concentration=40 g/l", "productId=IDP00004",
                                      "substanceId=IDS00001")));
  // Skipped rows still count towards the position: the fourth of five rows reports 80 percent even
  // though it gives the third element. The last row is skipped, so 100 is never reported.
  EXPECT_THAT(std::vector<std::string>(M.Progress.end() - 3, M.Progress.end()),
              ElementsAre("IDO00001 20", "IDO00002 40", "IDO00004 80"));
}

TEST(ConverterMasterData, HeaderChildrenInStepOrder) {
  TMasterDataRun M(SmallDossierTables());
  ASSERT_TRUE(M.Result) << M.Converter->GetErrorText();
  std::vector<std::string> Names;
  for (const auto& Child : M.Converter->Xml->HeaderNode()->Children())
    Names.emplace_back(Child->ElementName());
  // The tables hold one kind of entry per step, and the order of the children shows that each step
  // appends after the one before it.
  EXPECT_THAT(Names, ElementsAre("company", "product", "active-substance", "concentration"));
}

// Names a foreign file system refuses or a reader would misread.
#include "AttachmentName.h"
#include "RefusedNames.h"
#include "TemporaryName.h"

#include <gtest/gtest.h>

namespace quillo::filedrop {
namespace {

TEST(RefusedNames, WindowsFormsBecomeUnderscores) {
    const struct {
        const char* name;
        bool refused;
        const char* replacement;
    } cases[] = {
        {"Rechnung.pdf", false, "Rechnung.pdf"},
        {"Frage?.pdf", true, "Frage_.pdf"},
        {"a<b>c:d\"e|f*g\\h", true, "a_b_c_d_e_f_g_h"},
        {"Ende.", true, "Ende_"},
        {"Ende. .", true, "Ende___"},
        {"CON.pdf", true, "CON_.pdf"},
        {"con", true, "con_"},
        {"nul.tar.gz", true, "nul_.tar.gz"},
        {"COM1.txt", true, "COM1_.txt"},
        {"LPT9", true, "LPT9_"},
        {"COM0.txt", false, "COM0.txt"},
        {"CONSOLE.pdf", false, "CONSOLE.pdf"},
        {"Icon.pdf", false, "Icon.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HoldsRefusedForm(c.name), c.refused);
        EXPECT_EQ(WithoutRefusedForms(c.name), c.replacement);
        EXPECT_FALSE(HoldsRefusedForm(WithoutRefusedForms(c.name)));
    }
}

TEST(AttachmentFileName, InvisibleCharactersThatDeceiveBecomeVisible) {
    EXPECT_EQ(AttachmentFileName("invoice\u202Efdp.exe"), "invoice_fdp.exe");
    EXPECT_EQ(AttachmentFileName("Rech\u200Bnung\u200D.pdf"), "Rech_nung_.pdf");
    EXPECT_EQ(AttachmentFileName("\uFEFFBOM.txt"), "_BOM.txt");
    EXPECT_EQ(AttachmentFileName("Soft\u00ADHyphen.pdf"), "Soft_Hyphen.pdf");
    EXPECT_EQ(AttachmentFileName("Tag\U000E0041.pdf"), "Tag_.pdf");
    // Fillers that pass for a blank or for nothing, and separators that break a listing's line.
    EXPECT_EQ(AttachmentFileName("\u3164.pdf"), "_.pdf");
    EXPECT_EQ(AttachmentFileName("a\u115F\u1160\uFFA0b\u17B4\u034F\u180B.pdf"), "a___b___.pdf");
    EXPECT_EQ(AttachmentFileName("Zeile\u2028zwei\u2029drei.pdf"), "Zeile_zwei_drei.pdf");
    EXPECT_EQ(AttachmentFileName("\u3164"), "_") << "not an empty name";
    EXPECT_EQ(AttachmentFileName("Grüße – Zoë.pdf"), "Grüße – Zoë.pdf") << "visible letters stay";
}

TEST(AttachmentFileName, OnlyTheExactFormOfAHiddenExportIsChanged) {
    const std::string hidden = NewTemporaryName();
    ASSERT_TRUE(IsExportInProgress(hidden));
    EXPECT_EQ(AttachmentFileName(hidden), "_" + hidden) << "it would be removed as a leftover";
    for (const char* name : {".quillo-export-", ".quillo-export-x.pdf", ".quillo-export-0123abcd-12-xyz"}) {
        EXPECT_FALSE(IsExportInProgress(name)) << name;
        EXPECT_EQ(AttachmentFileName(name), name);
    }
}

} // namespace
} // namespace quillo::filedrop

// Names a foreign file system refuses or a reader would misread.
#include "AttachmentName.h"
#include "RefusedNames.h"
#include "TemporaryName.h"

#include <gtest/gtest.h>

namespace quillo::filedrop {
namespace {

// A device name counts only when it is the whole part before the first dot, in upper or lower
// case: "nul.tar.gz" becomes "nul_.tar.gz", while "CONSOLE.pdf" and "Icon.pdf" stay.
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
        // The result is fed back in, so a replacement that is itself still a refused form fails
        // the case.
        EXPECT_FALSE(HoldsRefusedForm(WithoutRefusedForms(c.name)));
    }
}

// Each such character turns into one underscore instead of vanishing. U+202E reverses the display
// of what follows it, so "fdp.exe" behind it would read as "exe.pdf".
TEST(AttachmentFileName, InvisibleCharactersThatDeceiveBecomeVisible) {
    EXPECT_EQ(AttachmentFileName("invoice\u202Efdp.exe"), "invoice_fdp.exe");
    EXPECT_EQ(AttachmentFileName("Rech\u200Bnung\u200D.pdf"), "Rech_nung_.pdf");
    EXPECT_EQ(AttachmentFileName("\uFEFFBOM.txt"), "_BOM.txt");
    EXPECT_EQ(AttachmentFileName("Soft\u00ADHyphen.pdf"), "Soft_Hyphen.pdf");
    EXPECT_EQ(AttachmentFileName("Tag\U000E0041.pdf"), "Tag_.pdf");
    // Fillers that pass for a blank or for nothing, and separators that break a listing's line.
    EXPECT_EQ(AttachmentFileName("\u3164.pdf"), "_.pdf");
    // Three fillers stand before the b and three behind it, each two or three bytes long in UTF-8:
    // the underscores count characters, not bytes.
    EXPECT_EQ(AttachmentFileName("a\u115F\u1160\uFFA0b\u17B4\u034F\u180B.pdf"), "a___b___.pdf");
    EXPECT_EQ(AttachmentFileName("Zeile\u2028zwei\u2029drei.pdf"), "Zeile_zwei_drei.pdf");
    EXPECT_EQ(AttachmentFileName("\u3164"), "_") << "not an empty name";
    EXPECT_EQ(AttachmentFileName("Grüße – Zoë.pdf"), "Grüße – Zoë.pdf") << "visible letters stay";
}

// Nothing lands hidden, and no byte of a name cuts it short.
TEST(AttachmentFileName, NoNameLandsHiddenOrEndsEarly) {
    // The assertion shows that the in-progress check recognises this name; otherwise the row built
    // from it would prove nothing.
    const std::string hidden = NewTemporaryName();
    ASSERT_TRUE(IsExportInProgress(hidden));
    // The names are std::string with a length given where they hold a NUL, which would end a plain
    // literal. The literal with \x01 is split because the b after it would be read as a further
    // hex digit.
    const struct {
        std::string name;
        std::string exported;
    } cases[] = {
        {".bashrc", "_bashrc"},
        {"Ordner/.profile", "_profile"},
        {"..pdf", "_.pdf"},
        {".quillo-export-x.pdf", "_quillo-export-x.pdf"},
        {hidden, "_" + hidden.substr(1)}, // else removed as a killed export's leftover
        {".", "Anhang"},
        {"..", "Anhang"},
        {std::string("a\0b.dll", 7), "a_b.dll"},
        {std::string("\0.dll", 5), "_.dll"},
        {"a\x01"
         "b\x1F\x7F.dll",
         "a_b__.dll"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AttachmentFileName(c.name), c.exported);
        EXPECT_FALSE(IsExportInProgress(AttachmentFileName(c.name)));
    }
}

} // namespace
} // namespace quillo::filedrop

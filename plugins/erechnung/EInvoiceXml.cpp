/*
 * Sorts a file's bytes into no invoice, readable invoice or unreadable invoice, and fills in the
 * terms of a readable one. A look at the first character spares other files the XML parser. The
 * root element's name and namespace then pick the syntax, and the syntax picks the reader that
 * walks the tree.
 */
#include "EInvoiceXml.h"

#include "SyntaxReaders.h"
#include "XmlTree.h"

#include <optional>

namespace quillo::erechnung {
namespace {

// Name and namespace must both match: an Invoice element from another namespace gives nullopt and
// is left alone.
std::optional<Syntax> SyntaxOf(std::string_view local, std::string_view ns) {
    if (local == "Invoice" && ns == "urn:oasis:names:specification:ubl:schema:xsd:Invoice-2")
        return Syntax::Ubl;
    if (local == "CreditNote" && ns == "urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2")
        return Syntax::Ubl;
    if (local == "CrossIndustryInvoice" &&
        ns == "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100")
        return Syntax::Cii;
    if (local == "CrossIndustryDocument" && ns == "urn:ferd:CrossIndustryDocument:invoice:1p0")
        return Syntax::Cii1;
    return std::nullopt;
}

// A declaration naming an invoice root ("rsm:CrossIndustryInvoice") shows the sender meant one.
bool NamesInvoiceRoot(std::string_view declared) {
    const size_t colon = declared.rfind(':');
    const std::string_view local = colon == std::string_view::npos ? declared : declared.substr(colon + 1);
    return local == "Invoice" || local == "CreditNote" || local == "CrossIndustryInvoice" ||
           local == "CrossIndustryDocument";
}

bool LooksLikeXml(std::string_view bytes) {
    size_t at = bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    while (at < bytes.size() &&
           (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\r' || bytes[at] == '\n'))
        ++at;
    return at < bytes.size() && bytes[at] == '<';
}

} // namespace

EInvoiceXml ReadEInvoiceXml(std::string_view bytes) {
    EInvoiceXml result;
    if (!LooksLikeXml(bytes))
        return result;
    UntrustedXml xml = ReadUntrustedXml(bytes);
    const std::optional<Syntax> syntax = SyntaxOf(xml.rootName, xml.rootNamespace);
    if (!xml.problem.empty()) {
        // The declared name alone is enough here, without a namespace, for the file to be
        // reported. Broken XML of another kind stays NoInvoice.
        if (syntax || NamesInvoiceRoot(xml.declaredRoot)) {
            result.kind = EInvoiceXml::Kind::Unreadable;
            result.problem = xml.problem;
        }
        return result;
    }
    if (!syntax)
        return result;
    // The node belongs to xml.doc, so xml has to stay alive until the reader returns.
    const xmlNode* root = xmlDocGetRootElement(xml.doc.get());
    result.kind = EInvoiceXml::Kind::Invoice;
    result.invoice = *syntax == Syntax::Ubl ? ReadUbl(root) : ReadCii(root, *syntax);
    return result;
}

} // namespace quillo::erechnung

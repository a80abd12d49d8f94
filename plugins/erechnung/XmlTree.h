#pragma once

#include <libxml/tree.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::erechnung {

struct XmlDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDoc = std::unique_ptr<xmlDoc, XmlDocFree>;

// An XML file from outside, read without network, without loading a DTD and without expanding an
// entity. A document type declaration ends the reading at once (no invoice has one; it is how
// entity bombs and external entities come), as do more bytes or elements than any invoice needs.
struct UntrustedXml {
    static constexpr std::size_t kMostBytes = 32u << 20;
    static constexpr long kMostElements = 300000;

    XmlDoc doc;               // empty when not read
    std::string declaredRoot; // the root named by a document type declaration, if one came
    std::string rootName;     // the root element's local name and namespace, read or begun
    std::string rootNamespace;
    std::string problem; // why it was not read, in German
};
// Bytes beyond kMostBytes are refused; their first 64 KiB still give the root.
UntrustedXml ReadUntrustedXml(std::string_view bytes);

// The element's local name.
std::string_view LocalName(const xmlNode* node);
std::string_view NamespaceOf(const xmlNode* node);
// The first child element with this local name, or null.
const xmlNode* Child(const xmlNode* node, std::string_view local);
std::vector<const xmlNode*> Children(const xmlNode* node, std::string_view local);
// Child(Child(...)) along the path; null where a step is missing.
const xmlNode* Path(const xmlNode* node, std::initializer_list<std::string_view> steps);
// The element's text without surrounding white space; empty for null.
std::string Text(const xmlNode* node);
std::string TextAt(const xmlNode* node, std::initializer_list<std::string_view> steps);
std::string Attribute(const xmlNode* node, const char* name);

} // namespace quillo::erechnung

/*
 * Parses XML held in memory with libxml2 under fixed limits and offers small helpers for walking
 * the tree. ReadUntrustedXml swaps some of the parser's callbacks for its own, which count
 * elements, refuse a document type declaration and record why they stopped in a Budget shared
 * through the context. The tree is handed out only if no problem arose, but the root's name is
 * reported even from a broken document where the parser got that far. The lookup helpers accept
 * null, so calls can be chained without checks.
 */
#include "XmlTree.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

namespace quillo::erechnung {
namespace {

// State of one parse. It lives on the stack of ReadUntrustedXml, and the callbacks reach it
// through the context's _private pointer.
struct Budget {
    startElementNsSAX2Func startElement = nullptr;
    long elements = 0;
    std::string declaredRoot;
    std::string problem;
};

Budget& BudgetOf(void* context) {
    return *static_cast<Budget*>(static_cast<xmlParserCtxt*>(context)->_private);
}

void CountedStart(void* context, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                  int nbNamespaces, const xmlChar** namespaces, int nbAttributes, int nbDefaulted,
                  const xmlChar** attributes) {
    Budget& budget = BudgetOf(context);
    // Element number 300000 is still accepted; the next one stops the parser and is not added to
    // the tree.
    if (++budget.elements > UntrustedXml::kMostElements) {
        budget.problem = "mehr als " + std::to_string(UntrustedXml::kMostElements) + " Elemente";
        xmlStopParser(static_cast<xmlParserCtxt*>(context));
        return;
    }
    // The parser's own handler, saved before it was replaced, builds the node; without this call
    // the tree would stay empty.
    budget.startElement(context, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes, nbDefaulted,
                        attributes);
}

void RefusedSubset(void* context, const xmlChar* name, const xmlChar*, const xmlChar*) {
    Budget& budget = BudgetOf(context);
    // The declared name is kept because parsing stops before the root element itself is reached.
    budget.declaredRoot = name ? reinterpret_cast<const char*>(name) : "";
    budget.problem = "enthält eine Dokumenttyp-Deklaration (DTD, Entitäten); nicht gelesen";
    xmlStopParser(static_cast<xmlParserCtxt*>(context));
}

void Quiet(void*, const char*, ...) {}

} // namespace

UntrustedXml ReadUntrustedXml(std::string_view bytes) {
    UntrustedXml result;
    if (bytes.size() > UntrustedXml::kMostBytes) {
        // Its beginning still tells what it claims to be.
        result = ReadUntrustedXml(bytes.substr(0, 1 << 16));
        result.doc.reset();
        result.problem = "größer als " + std::to_string(UntrustedXml::kMostBytes >> 20) + " MB";
        return result;
    }
    xmlParserCtxt* context = xmlCreateMemoryParserCtxt(bytes.data(), int(bytes.size()));
    if (!context) {
        result.problem = "XML-Leser nicht verfügbar";
        return result;
    }
    Budget budget;
    // Has to be saved before the next line overwrites it.
    budget.startElement = context->sax->startElementNs;
    context->sax->startElementNs = CountedStart;
    context->sax->internalSubset = RefusedSubset;
    context->sax->error = Quiet;
    context->sax->warning = Quiet;
    context->sax->serror = nullptr;
    context->_private = &budget;
    // Nothing is fetched, no DTD loaded, no entity replaced.
    xmlCtxtUseOptions(context,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS);
    xmlParseDocument(context);
    const bool wellFormed = context->wellFormed != 0 && budget.problem.empty();
    // Freeing the context does not free its document, so doc takes it over at once, even a partial
    // one that will be discarded.
    XmlDoc doc(context->myDoc);
    context->myDoc = nullptr;
    std::string parserProblem;
    if (!wellFormed) {
        // The error belongs to the context, so its text must be copied before the context is
        // freed.
        const xmlError* error = xmlCtxtGetLastError(context);
        parserProblem = "kein wohlgeformtes XML";
        if (error && error->message) {
            std::string message = error->message;
            while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
                message.pop_back();
            parserProblem += " (Zeile " + std::to_string(error->line) + ": " + message + ")";
        }
    }
    xmlFreeParserCtxt(context);
    // A partial tree is enough here: a file that breaks off later still reports which root it
    // began with.
    if (const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr) {
        result.rootName = LocalName(root);
        result.rootNamespace = NamespaceOf(root);
    }
    result.declaredRoot = budget.declaredRoot;
    // The callbacks' reason comes first, because stopping the parser can leave a parser error that
    // would hide the real cause.
    if (!budget.problem.empty())
        result.problem = budget.problem;
    else if (!parserProblem.empty())
        result.problem = parserProblem;
    else if (!doc || !xmlDocGetRootElement(doc.get()))
        result.problem = "kein Wurzelelement";
    // Keeps the rule that doc is set exactly when problem is empty; otherwise the tree is freed on
    // return.
    if (result.problem.empty())
        result.doc = std::move(doc);
    return result;
}

// The view points into the tree and is valid only as long as the document lives.
std::string_view LocalName(const xmlNode* node) {
    return node && node->name ? reinterpret_cast<const char*>(node->name) : "";
}

std::string_view NamespaceOf(const xmlNode* node) {
    return node && node->ns && node->ns->href ? reinterpret_cast<const char*>(node->ns->href) : "";
}

const xmlNode* Child(const xmlNode* node, std::string_view local) {
    if (!node)
        return nullptr;
    // Text and comment nodes are skipped, and namespaces are not compared, so the prefix a file
    // uses makes no difference.
    for (const xmlNode* c = node->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && LocalName(c) == local)
            return c;
    return nullptr;
}

std::vector<const xmlNode*> Children(const xmlNode* node, std::string_view local) {
    std::vector<const xmlNode*> found;
    if (!node)
        return found;
    for (const xmlNode* c = node->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && LocalName(c) == local)
            found.push_back(c);
    return found;
}

const xmlNode* Path(const xmlNode* node, std::initializer_list<std::string_view> steps) {
    // Once a step is missing, node is null and Child passes that null through the remaining steps.
    for (std::string_view step : steps)
        node = Child(node, step);
    return node;
}

std::string Text(const xmlNode* node) {
    if (!node)
        return {};
    // libxml2 returns a new copy, including the text of nested elements, which has to be released
    // with xmlFree.
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    // For "  EUR\n" first is 2 and the last kept character is at 4, so 4 + 1 - 2 = 3 characters
    // remain.
    return text.substr(first, text.find_last_not_of(" \t\r\n") + 1 - first);
}

std::string TextAt(const xmlNode* node, std::initializer_list<std::string_view> steps) {
    return Text(Path(node, steps));
}

std::string Attribute(const xmlNode* node, const char* name) {
    if (!node)
        return {};
    // Also a copy to be freed. An absent attribute and an empty one both come back as empty text.
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string text = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
}

} // namespace quillo::erechnung

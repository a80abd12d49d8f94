#pragma once

#include "Invoice.h"

#include <libxml/tree.h>

namespace quillo::erechnung {

// The business terms from a UBL 2.1 Invoice or CreditNote root.
Invoice ReadUbl(const xmlNode* root);
// The business terms from a CrossIndustryInvoice (Syntax::Cii) or ZUGFeRD 1.0
// CrossIndustryDocument (Syntax::Cii1) root.
Invoice ReadCii(const xmlNode* root, Syntax syntax);

} // namespace quillo::erechnung

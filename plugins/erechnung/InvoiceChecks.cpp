/*
 * Checks one invoice for missing terms, impossible dates and totals that do not add up, and
 * returns the faults as German sentences. Three passes share one Findings list, which collects the
 * texts in the order of the checks, so one fault does not hide the next. Where an amount is
 * missing, the arithmetic either skips the rule that needs it or counts it as zero.
 */
#include "InvoiceChecks.h"

namespace quillo::erechnung {
namespace {

class Findings {
public:
    explicit Findings(const Invoice& invoice) : currency_(invoice.currency) {}

    void require(bool present, const char* term, const char* name) {
        if (!present)
            list_.push_back(std::string("Pflichtangabe fehlt: ") + name + " (" + term + ")");
    }
    // `rule`: said is what the invoice states, computed what its parts give.
    void sameAmount(const char* rule, const std::string& what, const Decimal& said, const std::string& how,
                    const Decimal& computed) {
        // The comparison is exact. A stated 100,00 against a computed 99,00 gives a difference of
        // 1,00; it is negative when the invoice states too little.
        if (said != computed)
            list_.push_back(std::string(rule) + ": " + what + " " + money(said) + ", aber " + how +
                            " ergibt " + money(computed) + " (Differenz " + money(said - computed) + ")");
    }
    // The same, where a cent either way is the rounding of senders that compute the tax per line.
    void aboutSameAmount(const char* rule, const std::string& what, const Decimal& said,
                         const std::string& how, const Decimal& computed) {
        const Decimal difference = said - computed;
        const Decimal cent = *Decimal::Parse("0.01");
        // Exactly one cent passes in either direction; 0.02 is handed on to sameAmount, which
        // words the finding.
        if (difference > cent || difference < -cent)
            sameAmount(rule, what, said, how, computed);
    }
    void add(std::string finding) { list_.push_back(std::move(finding)); }
    std::string money(const Decimal& amount) const {
        return amount.german() + (currency_.empty() ? "" : " " + currency_);
    }
    // Moves the list out, so it is called last, after the checks have run.
    std::vector<std::string> take() { return std::move(list_); }

private:
    std::string currency_;
    std::vector<std::string> list_;
};

void CheckMandatory(const Invoice& in, Findings& f) {
    f.require(!in.number.empty(), "BT-1", "Rechnungsnummer");
    f.require(!in.issueDate.empty(), "BT-2", "Rechnungsdatum");
    f.require(!in.typeCode.empty(), "BT-3", "Rechnungsart");
    f.require(!in.currency.empty(), "BT-5", "Währung");
    f.require(!in.sellerName.empty(), "BT-27", "Name des Verkäufers");
    f.require(!in.buyerName.empty(), "BT-44", "Name des Käufers");
    f.require(in.lineTotal.has_value(), "BT-106", "Summe der Nettobeträge der Positionen");
    f.require(in.taxExclusive.has_value(), "BT-109", "Gesamtbetrag ohne Umsatzsteuer");
    f.require(in.taxInclusive.has_value(), "BT-112", "Gesamtbetrag mit Umsatzsteuer");
    f.require(in.amountDue.has_value(), "BT-115", "Fälliger Betrag");
    f.require(!in.lines.empty(), "BG-25", "mindestens eine Rechnungsposition");
    f.require(!in.vat.empty(), "BG-23", "Aufschlüsselung der Umsatzsteuer");
    for (const InvoiceLine& line : in.lines)
        if (!line.netAmount)
            f.add("Pflichtangabe fehlt: Nettobetrag der Position " + line.id + " (BT-131)");
    for (const std::string& unreadable : in.unreadable)
        f.add("Nicht lesbar: " + unreadable);
}

void CheckDates(const Invoice& in, Findings& f) {
    // An empty issue date is left to CheckMandatory, and the due date may be absent altogether.
    if (!in.issueDate.empty() && IsoDate(in.issueDate).empty())
        f.add("Rechnungsdatum (BT-2) \"" + in.issueDate + "\" ist kein gültiges Datum");
    if (!in.dueDate.empty() && IsoDate(in.dueDate).empty())
        f.add("Fälligkeitsdatum (BT-9) \"" + in.dueDate + "\" ist kein gültiges Datum");
}

void CheckTotals(const Invoice& in, Findings& f) {
    Decimal lines;
    // A line without a net amount counts as zero, so it can cause a second finding under BR-CO-10
    // besides the one from CheckMandatory.
    for (const InvoiceLine& line : in.lines)
        lines += line.netAmount.value_or(Decimal());
    // BT-110 is not among the mandatory terms; without it the gross total has to equal the net
    // total.
    const Decimal vat = in.vatTotal.value_or(Decimal());
    if (in.lineTotal)
        f.sameAmount("BR-CO-10", "Summe der Positionen (BT-106) ist", *in.lineTotal,
                     "die Summe der Positionsbeträge (BT-131)", lines);
    // For example, 1000,00 less 50,00 allowances plus 20,00 charges calls for a stated 970,00.
    if (in.lineTotal && in.taxExclusive)
        f.sameAmount("BR-CO-13", "Gesamtbetrag ohne USt. (BT-109) ist", *in.taxExclusive,
                     "BT-106 " + f.money(*in.lineTotal) + " − Nachlässe " + f.money(in.allowances) +
                         " + Zuschläge " + f.money(in.charges),
                     *in.lineTotal - in.allowances + in.charges);
    if (in.taxExclusive && in.taxInclusive)
        f.sameAmount("BR-CO-15", "Gesamtbetrag mit USt. (BT-112) ist", *in.taxInclusive,
                     "BT-109 " + f.money(*in.taxExclusive) + " + USt. (BT-110) " + f.money(vat),
                     *in.taxExclusive + vat);
    // With 1190,00 gross, 200,00 prepaid and 0,01 rounding, 990,01 must be stated as due.
    if (in.taxInclusive && in.amountDue) {
        std::string how = "BT-112 " + f.money(*in.taxInclusive) + " − bereits gezahlt (BT-113) " +
                          f.money(in.prepaid) + " + Rundung (BT-114) " + f.money(in.rounding);
        if (!in.thirdPartyPayments.isZero())
            how += " + Zahlungen an Dritte " + f.money(in.thirdPartyPayments);
        f.sameAmount("BR-CO-16", "Fälliger Betrag (BT-115) ist", *in.amountDue, how,
                     *in.taxInclusive - in.prepaid + in.rounding + in.thirdPartyPayments);
    }
    Decimal categories;
    for (const VatBreakdown& v : in.vat) {
        // The tax joins the sum before the skip, so a category without a base still counts towards
        // BR-CO-14.
        categories += v.tax.value_or(Decimal());
        if (!v.base || !v.tax)
            continue;
        // A missing rate is taken as 0 %, and a stated tax of more than a cent is then a finding.
        const Decimal rate = v.rate.value_or(Decimal());
        // A base of 100,00 at 19 % gives 1900 / 100 = 19,00; a stated 19,01 still passes and 19,02
        // does not.
        f.aboutSameAmount(
            "BR-CO-17", "USt. der Kategorie " + v.category + " " + rate.german(0) + " % (BT-117) ist",
            v.tax->rounded(2), "Basis (BT-116) " + f.money(*v.base) + " × " + rate.german(0) + " %",
            (*v.base * rate).divided(100, 2));
    }
    if (in.vatTotal && !in.vat.empty())
        f.sameAmount("BR-CO-14", "USt.-Gesamtbetrag (BT-110) ist", *in.vatTotal,
                     "die Summe der Kategorien (BT-117)", categories);
}

} // namespace

std::vector<std::string> CheckInvoice(const Invoice& invoice) {
    Findings findings(invoice);
    CheckMandatory(invoice, findings);
    CheckDates(invoice, findings);
    CheckTotals(invoice, findings);
    return findings.take();
}

} // namespace quillo::erechnung

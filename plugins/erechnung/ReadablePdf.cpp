/*
 * Draws an invoice as an A4 PDF in memory with Cairo and Pango. ReadablePdf opens a surface whose
 * output WriteTo appends to a string, then calls the section functions from Head to Payment in
 * page order. They share one Pages object, whose current height y_ moves down with every row and
 * returns to the top margin on a new page. Amounts are printed as the invoice states them; nothing
 * is recalculated here. The result is complete only after the last page is shown and the surface
 * finished.
 */
#include "ReadablePdf.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace quillo::erechnung {
namespace {

constexpr double kWidth = 595.28; // A4 in points
constexpr double kHeight = 841.89;
constexpr double kMargin = 56.0;
constexpr double kRight = kWidth - kMargin;
constexpr double kBottom = kHeight - kMargin;
constexpr const char* kFont = "DejaVu Sans";

// A cell's place on the page in points: x counts from the left paper edge, and text wider than
// width wraps.
struct Column {
    double x;
    double width;
    bool right; // numbers align right
};

// Draws text downwards over as many pages as it takes. Each cell is laid out once, for its height
// and its drawing alike; layouts and fonts are reused from row to row.
class Pages {
public:
    explicit Pages(cairo_surface_t* surface) : cr_(cairo_create(surface), cairo_destroy) {}
    // The destructor body runs before the members are destroyed, so the layouts are released while
    // the Cairo context they were created from still exists.
    ~Pages() {
        for (PangoLayout* layout : layouts_)
            g_object_unref(layout);
        for (auto& [key, font] : fonts_)
            pango_font_description_free(font);
    }
    // The layouts and fonts are held as raw pointers; a copy would release them a second time.
    Pages(const Pages&) = delete;
    Pages& operator=(const Pages&) = delete;

    // One row of cells at the current height; the tallest cell sets the row's height.
    void row(const std::vector<std::pair<Column, std::string>>& cells, bool bold = false, double size = 9) {
        // All cells are measured before one is drawn, because the page break must be decided for
        // the row as a whole. At y_ = 780 a row 12 points high would end at 792, below 785.89, so
        // the entire row moves to the next page and starts at 56.
        double height = 0;
        for (size_t i = 0; i < cells.size(); ++i)
            height = std::max(height, layOut(i, cells[i].first, cells[i].second, bold, size));
        if (y_ + height > kBottom) {
            cairo_show_page(cr_.get());
            y_ = kMargin;
        }
        // layouts_[i] still holds the text and width that layOut gave cell i above, so the index
        // must be the same in both loops.
        for (size_t i = 0; i < cells.size(); ++i) {
            cairo_move_to(cr_.get(), cells[i].first.x, y_);
            pango_cairo_show_layout(cr_.get(), layouts_[i]);
        }
        // Two points of space separate a row from whatever follows.
        y_ += height + 2;
    }
    void line(const std::string& text, bool bold = false, double size = 9) {
        row({{{kMargin, kRight - kMargin, false}, text}}, bold, size);
    }
    void gap(double points) { y_ += points; }
    // Draws a thin line across the printable width at the current height, then leaves 4 points so
    // the next row's text does not touch it.
    void rule() {
        cairo_set_line_width(cr_.get(), 0.5);
        cairo_move_to(cr_.get(), kMargin, y_);
        cairo_line_to(cr_.get(), kRight, y_);
        cairo_stroke(cr_.get());
        y_ += 4;
    }
    // Row shows a page only when the next row no longer fits, so the last page has to be shown
    // here, once, after all drawing.
    void finish() { cairo_show_page(cr_.get()); }

private:
    PangoFontDescription* font(bool bold, double size) {
        // A reference into the map: a new key starts as null, and the assignment below stores the
        // font for later rows with the same weight and size.
        PangoFontDescription*& font = fonts_[{bold, size}];
        if (!font) {
            font = pango_font_description_from_string(kFont);
            // Pango counts in units of 1/PANGO_SCALE. The absolute size is taken in the surface's
            // own units, which are points for a PDF, so it does not depend on a screen resolution.
            pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
            pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        }
        return font;
    }
    // Lays the cell out in the layout of its position; its height.
    double layOut(size_t position, const Column& column, const std::string& text, bool bold, double size) {
        // Grows the list until this column position has a layout. The wrap mode is set once at
        // creation: lines break between words, and inside a word only where it is too long for the
        // column, as with a long article number.
        while (layouts_.size() <= position) {
            layouts_.push_back(pango_cairo_create_layout(cr_.get()));
            pango_layout_set_wrap(layouts_.back(), PANGO_WRAP_WORD_CHAR);
        }
        PangoLayout* layout = layouts_[position];
        pango_layout_set_font_description(layout, font(bold, size));
        pango_layout_set_width(layout, int(column.width * PANGO_SCALE));
        pango_layout_set_alignment(layout, column.right ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT);
        // Plain text, never markup: what the invoice says is shown, not interpreted.
        pango_layout_set_text(layout, text.c_str(), int(text.size()));
        int width = 0, height = 0;
        // The height comes back in Pango units and already includes wrapped lines, so dividing by
        // PANGO_SCALE gives the points that row compares.
        pango_layout_get_size(layout, &width, &height);
        return double(height) / PANGO_SCALE;
    }

    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr_;
    std::vector<PangoLayout*> layouts_;
    std::map<std::pair<bool, double>, PangoFontDescription*> fonts_;
    double y_ = kMargin;
};

// A missing amount prints as a dash without currency, which keeps it apart from a stated zero.
std::string Money(const std::optional<Decimal>& amount, const std::string& currency) {
    return amount ? amount->german() + " " + currency : std::string("–");
}

// A missing number leaves the cell blank, unlike Money's dash.
std::string Number(const std::optional<Decimal>& value) {
    return value ? value->german(0) : std::string();
}

std::string Or(const std::string& text, const char* absent = "–") {
    return text.empty() ? std::string(absent) : text;
}

void Head(Pages& pages, const Invoice& in) {
    pages.line(KindName(in.kind()) + " " + in.number, true, 16);
    pages.gap(6);
    const Column label{kMargin, 150, false}, value{kMargin + 155, kRight - kMargin - 155, false};
    // Where GermanDate returns nothing for the issue date, the text from the invoice is printed as
    // it came; the due date falls back to a dash.
    const std::pair<const char*, std::string> terms[] = {
        {"Verkäufer", in.sellerName},
        {"USt-IdNr. des Verkäufers", Or(in.sellerVatId)},
        {"Käufer", in.buyerName},
        {"Rechnungsnummer", in.number},
        {"Rechnungsdatum", Or(GermanDate(in.issueDate), in.issueDate.c_str())},
        {"Fällig am", Or(GermanDate(in.dueDate))},
        {"Käuferreferenz (Leitweg-ID)", Or(in.buyerReference)},
        {"Währung", in.currency},
    };
    for (const auto& [name, text] : terms)
        pages.row({{label, name}, {value, text}});
    pages.gap(10);
}

void Lines(Pages& pages, const Invoice& in) {
    // The offsets leave a gap between neighbouring columns: the position number runs from 56 to 96
    // and the name from 100 to 290. The amount takes the rest up to the right margin, so widening
    // one column means moving all those after it.
    const Column id{kMargin, 40, false}, name{kMargin + 44, 190, false}, quantity{kMargin + 238, 50, true},
        unit{kMargin + 292, 36, false}, price{kMargin + 330, 72, true},
        amount{kMargin + 406, kRight - kMargin - 406, true};
    pages.row({{id, "Pos."},
               {name, "Bezeichnung"},
               {quantity, "Menge"},
               {unit, "Einh."},
               {price, "Einzelpreis"},
               {amount, "Nettobetrag"}},
              true);
    pages.rule();
    // Prices and amounts stand here without a currency, which Head has already named. A long name
    // wraps and makes the whole row taller.
    for (const InvoiceLine& line : in.lines)
        pages.row({{id, line.id},
                   {name, line.name},
                   {quantity, Number(line.quantity)},
                   {unit, line.unit},
                   {price, line.netPrice ? line.netPrice->german() : std::string()},
                   {amount, line.netAmount ? line.netAmount->german() : std::string()}});
    pages.rule();
    pages.gap(8);
}

void Vat(Pages& pages, const Invoice& in) {
    const Column category{kMargin, 100, false}, rate{kMargin + 104, 70, true}, base{kMargin + 178, 110, true},
        tax{kMargin + 292, 110, true};
    pages.line("Umsatzsteuer", true);
    pages.row({{category, "Kategorie"}, {rate, "Satz"}, {base, "Basis"}, {tax, "Steuer"}}, true);
    // One row per VAT category and rate as the invoice lists them; a missing rate stays blank,
    // while a missing base or tax shows a dash.
    for (const VatBreakdown& v : in.vat)
        pages.row({{category, v.category},
                   {rate, v.rate ? v.rate->german(0) + " %" : std::string()},
                   {base, Money(v.base, in.currency)},
                   {tax, Money(v.tax, in.currency)}});
    pages.gap(8);
}

void Totals(Pages& pages, const Invoice& in) {
    const Column label{kMargin + 200, 190, false}, value{kMargin + 394, kRight - kMargin - 394, true};
    // The sums an invoice is expected to state always get a row, with a dash if absent.
    // Allowances, charges, prepayments, rounding and third-party payments get one only when they
    // are not zero.
    std::vector<std::pair<std::string, std::string>> rows{
        {"Summe der Positionen", Money(in.lineTotal, in.currency)}};
    if (!in.allowances.isZero())
        rows.push_back({"Nachlässe", Money(in.allowances, in.currency)});
    if (!in.charges.isZero())
        rows.push_back({"Zuschläge", Money(in.charges, in.currency)});
    rows.push_back({"Gesamtbetrag netto", Money(in.taxExclusive, in.currency)});
    rows.push_back({"Umsatzsteuer", Money(in.vatTotal, in.currency)});
    rows.push_back({"Gesamtbetrag brutto", Money(in.taxInclusive, in.currency)});
    if (!in.prepaid.isZero())
        rows.push_back({"Bereits gezahlt", Money(in.prepaid, in.currency)});
    if (!in.rounding.isZero())
        rows.push_back({"Rundung", Money(in.rounding, in.currency)});
    if (!in.thirdPartyPayments.isZero())
        rows.push_back({"Zahlungen an Dritte", Money(in.thirdPartyPayments, in.currency)});
    for (const auto& [name, amount] : rows)
        pages.row({{label, name}, {value, amount}});
    pages.row({{label, "Zu zahlen"}, {value, Money(in.amountDue, in.currency)}}, true);
    pages.gap(10);
}

void Payment(Pages& pages, const Invoice& in, const std::string& sourceName) {
    pages.line("Zahlung", true);
    pages.line("Zahlungsbedingungen: " + Or(in.paymentTerms));
    pages.line("IBAN des Zahlungsempfängers: " + Or(in.payeeIban));
    pages.gap(14);
    pages.line("Lesbare Fassung der E-Rechnung " + sourceName + "; maßgeblich ist die XML-Datei.", false,
               7.5);
}

// Cairo calls this repeatedly with successive pieces of the file. The closure is the string in
// ReadablePdf, which must outlive the surface.
cairo_status_t WriteTo(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

std::string ReadablePdf(const Invoice& invoice, const std::string& sourceName) {
    std::string bytes;
    {
        std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
            cairo_pdf_surface_create_for_stream(WriteTo, &bytes, kWidth, kHeight), cairo_surface_destroy);
        // The invoice's own date instead of the clock's: the same invoice, the same bytes.
        const std::string date =
            IsoDate(invoice.issueDate).empty() ? "2000-01-01" : IsoDate(invoice.issueDate);
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATE_DATE,
                                       (date + "T00:00:00Z").c_str());
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE,
                                       (KindName(invoice.kind()) + " " + invoice.number).c_str());
        {
            // Pages has a scope of its own so that its drawing context is gone before the surface
            // is finished.
            Pages pages(surface.get());
            Head(pages, invoice);
            Lines(pages, invoice);
            Vat(pages, invoice);
            Totals(pages, invoice);
            Payment(pages, invoice, sourceName);
            pages.finish();
        }
        // Finishing writes out the rest of the document through WriteTo. The drawing calls report
        // nothing themselves, so the status is checked only after this step.
        cairo_surface_finish(surface.get());
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
            throw std::runtime_error(std::string("Die lesbare PDF-Fassung ließ sich nicht zeichnen: ") +
                                     cairo_status_to_string(cairo_surface_status(surface.get())));
    }
    return bytes;
}

} // namespace quillo::erechnung

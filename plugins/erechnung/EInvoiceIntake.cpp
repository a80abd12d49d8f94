/*
 * Turns the attachments of one mail into filed invoices and a text report. setAttachments stores
 * files and names as parallel lists, and processMail searches them for invoices, checks each one
 * and files those without findings. The first character of the report is the verdict: "+" when
 * there was no problem, "-" when there was one or no invoice was found.
 */
#include "EInvoiceIntake.h"

#include "InvoiceChecks.h"

#include <stdexcept>

namespace quillo::erechnung {
namespace {

constexpr const char* kCrLf = "\r\n";

std::string Named(const Invoice& invoice) {
    return "E-Rechnung " + (invoice.number.empty() ? std::string("(ohne Nummer)") : invoice.number) +
           " von " + (invoice.sellerName.empty() ? std::string("(unbekannt)") : invoice.sellerName);
}

std::string AmountDue(const Invoice& invoice) {
    // Without an amount due the phrase is left out; otherwise it reads like ", zu zahlen 1.234,50
    // EUR".
    if (!invoice.amountDue)
        return {};
    return ", zu zahlen " + invoice.amountDue->german() + " " + invoice.currency;
}

} // namespace

void EInvoiceIntake::setAttachments(const std::vector<std::string>& files,
                                    const std::vector<std::string>& ownNames) {
    // Reset first, so that an empty or refused call leaves one empty entry rather than the files
    // of an earlier call.
    files_.assign(1, std::string());
    ownNames_.assign(1, std::string());
    // Surplus names are accepted and cut off below; too few are an error. The signed cast makes
    // the upper bound of an empty list -1 instead of a huge number.
    if (ownNames.size() < files.size())
        throw std::out_of_range(
            "Index außerhalb des gültigen Bereichs: MyAttachmentsRealName hat die obere Grenze " +
            std::to_string(static_cast<long long>(ownNames.size()) - 1) + ", MyAttachmentsDavidName " +
            std::to_string(static_cast<long long>(files.size()) - 1));
    if (files.empty())
        return;
    files_.assign(files.begin(), files.end());
    ownNames_.assign(ownNames.begin(), ownNames.begin() + static_cast<std::ptrdiff_t>(files.size()));
}

std::string EInvoiceIntake::processMail(const std::string& targetDir, const std::string& mailIdentity) {
    const MailInvoices mail = FindInvoices(files_, ownNames_);
    // Unreadable attachments alone do not end here; they go on to be reported as problems.
    if (mail.invoices.empty() && mail.unreadable.empty()) {
        std::string text = "-Keine E-Rechnung";
        for (const std::string& note : mail.notes)
            text += kCrLf + note;
        return text;
    }

    std::vector<std::string> problems = mail.unreadable;
    std::vector<std::string> filed;
    for (const FoundInvoice& found : mail.invoices) {
        const Invoice& invoice = found.invoice;
        const std::vector<std::string> findings = CheckInvoice(invoice);
        // An invoice with findings is not filed; its findings follow indented below its own line,
        // and the loop goes on with the next invoice.
        if (!findings.empty()) {
            problems.push_back(Named(invoice) + " (Anhang " + found.ownName + "): Prüfung fehlgeschlagen");
            for (const std::string& finding : findings)
                problems.push_back("  " + finding);
            continue;
        }
        const InvoiceFiling::Outcome outcome = filing_.file(found, targetDir, mailIdentity);
        // What outcome.text holds depends on the kind: the name it was filed under, the date of
        // the earlier filing, or the reason for the failure.
        switch (outcome.kind) {
        case InvoiceFiling::Outcome::Filed:
            filed.push_back(Named(invoice) + " abgelegt als " + outcome.text + AmountDue(invoice));
            break;
        case InvoiceFiling::Outcome::Duplicate:
            problems.push_back(Named(invoice) + " bereits abgelegt am " + outcome.text);
            break;
        case InvoiceFiling::Outcome::Failed:
            problems.push_back(Named(invoice) + " (Anhang " + found.ownName +
                               ") nicht abgelegt: " + outcome.text);
            break;
        }
    }
    std::string text;
    if (problems.empty())
        text = "+" + std::to_string(filed.size()) +
               (filed.size() == 1 ? " E-Rechnung abgelegt" : " E-Rechnungen abgelegt");
    else {
        // A single problem is enough for "-", even if other invoices were filed; their lines then
        // follow after the problems.
        text = "-";
        for (size_t i = 0; i < problems.size(); ++i)
            text += (i == 0 ? "" : kCrLf) + problems[i];
    }
    for (const std::string& line : filed)
        text += kCrLf + line;
    return text;
}

} // namespace quillo::erechnung

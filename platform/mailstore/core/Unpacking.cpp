// What the parsed mail lists in place of a container part: the files a TNEF part or the text
// body carries, the parts inside an opaque-signed S/MIME container. All of it draws on the mail's
// budget.
#include "MailMessage.h"

#include "DecodedText.h"
#include "GObjectPtr.h"
#include "Stopping.h"
#include "TnefParts.h"
#include "UuBlocks.h"

#include <gmime/gmime.h>

namespace quillo::mailstore {
namespace {

// Files up to this size stay in memory; larger ones wait in the mail's spill file.
constexpr std::size_t HeldFileBytes = 64 << 10;

// Whether a text may hold a uuencoded block, read in pieces, so that a large text without one is
// never held whole.
bool MayHoldUuBlock(GMimeObject* part) {
    const GObjectPtr<GMimeStream> decoded = DecodedStream(part, false);
    if (!decoded)
        return false;
    constexpr std::string_view Begin = "\nbegin ";
    std::string window = "\n"; // the text's first line starts as any other
    std::string chunk(64 << 10, '\0');
    for (;;) {
        EndWhenStopRequested("Reading a mail's text");
        const ssize_t got = g_mime_stream_read(decoded.get(), chunk.data(), chunk.size());
        if (got <= 0)
            return false;
        window.append(chunk.data(), static_cast<std::size_t>(got));
        if (window.find(Begin) != std::string::npos)
            return true;
        window.erase(0, window.size() - std::min(window.size(), Begin.size() - 1));
    }
}

} // namespace

void MailMessage::addFile(ExtractedFile file, const Within& within) {
    Attachment& attachment = add(CleanFileName(file.name.c_str()), nullptr, within);
    if (file.bytes.size() <= HeldFileBytes)
        attachment.bytes = std::make_shared<const std::string>(std::move(file.bytes));
    else
        attachment.spilled = Attachment::Spilled{spill_->append(file.bytes), file.bytes.size()};
}

bool MailMessage::unpack(GMimeObject* part, const std::string& name, int depth, const Within& within) {
    if (!GMIME_IS_PART(part))
        return false;
    if (IsTnefPart(part, name)) {
        const std::optional<std::string> stream = DecodedContent(part, budget_);
        // Counted before libytnef reads them: its time grows with their square.
        const std::optional<std::size_t> count = stream ? TnefFileCount(*stream) : std::nullopt;
        if (!count || !budget_.draw(MailBudget::Item::TnefFiles, *count))
            return false;
        std::vector<ExtractedFile> files = TnefFiles(std::move(*stream));
        for (ExtractedFile& file : files)
            addFile(std::move(file), within);
        return !files.empty();
    }
    std::optional<SignedContent> content = OpenSignedContent(part, budget_);
    if (!content)
        return false;
    GMimeObject* entity = content->entity.get();
    const Within inside{nullptr, content->source.get(), content->signature};
    opened_.push_back(std::move(*content));
    collect(entity, depth + 1, inside);
    return true;
}

void MailMessage::takeUuBlocks(const Within& within) {
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(textBody_));
    const gint64 size = content ? g_mime_stream_length(g_mime_data_wrapper_get_stream(content)) : -1;
    if (size < 0 || static_cast<std::size_t>(size) > MaxUnpackedPartBytes || !MayHoldUuBlock(textBody_) ||
        !budget_.draw(MailBudget::Item::DecodedBytes, std::uint64_t(size)))
        return;
    const PartText text = ReadPartText(textBody_, MaxUnpackedPartBytes);
    if (text.cut)
        return; // its charset made it larger than it was: it stays text
    std::optional<UuSplit> split = TakeUuBlocks(text.text, budget_.left(MailBudget::Item::UuBlocks));
    if (!split)
        return;
    budget_.draw(MailBudget::Item::UuBlocks, split->files.size());
    if (split->moreBlocks)
        budget_.refuse(MailBudget::Item::UuBlocks);
    if (split->text.size() > MaxBodyTextBytes) {
        CutText(split->text, MaxBodyTextBytes);
        split->text += CutNote;
    }
    textBodyText_ = std::move(split->text);
    for (ExtractedFile& file : split->files)
        addFile(std::move(file), within);
}

} // namespace quillo::mailstore

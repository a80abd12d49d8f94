#pragma once

#include "GObjectPtr.h"

#include <optional>
#include <string>

typedef struct _GMimeObject GMimeObject;
typedef struct _GMimeStream GMimeStream;

namespace quillo::mailstore {

class MailBudget;

// The entity inside an opaque-signed S/MIME part (application/pkcs7-mime with signed data,
// "smime.p7m"), which mail clients show in the container's place.
struct SignedContent {
    GObjectPtr<GMimeObject> entity;
    GObjectPtr<GMimeStream> source; // the entity's bytes, to which its parts' offsets refer
    std::string signature;          // whether the signature could be checked, in words
};

// Nothing when the part is not opaque-signed (encrypted S/MIME among them), its container
// cannot be read, or its content is beyond what the parser may build (MessageBounds) or what is
// left of the mail's budget (the container, its decoded bytes, parts, certificates and
// signatures). Each signature is checked with its signer's own certificate only.
std::optional<SignedContent> OpenSignedContent(GMimeObject* part, MailBudget& budget);

} // namespace quillo::mailstore

namespace quillo::mailstore {

// Whether part `index` of `multipart` is the signature of a multipart/signed, which mail clients
// do not list as an attachment.
bool IsSignatureOf(GMimeObject* multipart, int index);

} // namespace quillo::mailstore

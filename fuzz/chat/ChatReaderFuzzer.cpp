// One chat reader entry point over arbitrary bytes: whatever the server
// sends, a reader returns a value or raises JsonTypeError, and never
// crashes, leaks or reads out of bounds.
#include "chat/model/AppCapabilities.h"
#include "chat/model/ChatPages.h"
#include "chat/model/ConversationThread.h"
#include "chat/model/JsonRead.h"
#include "chat/model/MessageChanges.h"
#include "chat/model/MessageListOps.h"
#include "chat/model/ReactionType.h"
#include "chat/model/SharedMedia.h"
#include "chat/model/Stickers.h"
#include "core/ApiConfig.h"

#include <QJsonDocument>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The fuzzers do not link the translation tables; a label falls back to its key.
QString translate(const QString &key)
{
    return key;
}

namespace {

// Stores just the length in a volatile local, which makes the call that built the text count as
// used. The characters themselves are not read here.
void touch(const QString &text)
{
    // Keeps the optimiser from dropping the reads.
    volatile qsizetype size = text.size();
    (void)size;
}

// Goes one step past parsing by calling accessors on a message that has already been read. The
// quoted reply gets its own preview but is not passed back in here, so the depth stays at one.
void exercise(const ChatMessage &message)
{
    touch(message.previewText());
    touch(QString::number(message.hasSharedContent()));
    if (message.replyTo())
        touch(message.replyTo()->previewText());
    if (message.storyAction())
        touch(storyReactionEmoji(*message.storyAction()));
}

// Only the first branch whose macro is defined gets compiled, so each build covers one entry
// point, and a build with none of them stops at the #error. A JsonTypeError leaves this function
// for the caller to handle.
void readOne(const QJsonObject &json)
{
#if defined(CHAT_FUZZ_MESSAGE_PAGE)
    const MessagePage page = MessagePage::fromAnswer(json);
    for (const ChatMessage &message : page.messages())
        exercise(message);
    // Reading skips the copy that normalising makes; both must agree.
    for (const QJsonValue &entry : json.value(u"data").toObject().value(u"messages").toArray()) {
        // toObject() on a non-object gives an empty object, so without this check a number or
        // string in the list would be compared as an empty message.
        if (!entry.isObject())
            continue;
        // Caught per entry, so one rejected message does not end the loop or skip the merge and
        // the readers below it.
        try {
            const ChatMessage direct = ChatMessage::fromJson(entry.toObject());
            // abort() is not an exception, so the handler below cannot swallow a mismatch: the
            // process ends and the fuzzer reports the input.
            if (!(ChatMessage::fromJson(normalizeMessageJson(entry.toObject())) == direct))
                abort();
        } catch (const JsonTypeError &) {
            // Both ways reject it.
        }
    }
    // Merging the page with itself makes every id appear on both sides, so even a page of one
    // message exercises the duplicate path.
    const QList<ChatMessage> merged = MessageListOps::mergeById(page.messages(), page.messages());
    touch(QString::number(merged.size()));
    const MessageChanges changes = MessageChanges::fromJson(json);
    touch(QString::number(changes.newMessages().size()));
    // Changes were read from the whole answer, but the thread takes its "data" object. When that
    // is absent or of another kind, an empty object is read instead.
    const ConversationThread thread = ConversationThread::fromJson(json.value(u"data").toObject());
    for (const ChatMessage &message : thread.messages())
        exercise(message);
#elif defined(CHAT_FUZZ_CONVERSATION_PAGE)
    const ConversationPage page = ConversationPage::fromAnswer(json);
    for (const ConversationSummary &row : sortConversations(page.items())) {
        if (row.lastMessage())
            touch(row.lastMessage()->previewText());
    }
#elif defined(CHAT_FUZZ_CONTACT_PAGE)
    const ContactPage page = ContactPage::fromAnswer(json);
    for (const ChatContact &contact : page.items()) {
        if (const auto thread = threadForContact(page.items(), contact.userId()))
            touch(thread->name());
    }
#elif defined(CHAT_FUZZ_STICKERS)
    const StickerCatalog catalog = StickerCatalog::fromJson(json);
    touch(QString::number(catalog.packs().size()));
    touch(QString::number(offeredReactionTypes(readReactionTypes(json)).size()));
#elif defined(CHAT_FUZZ_SHARED_MEDIA)
    const SharedMediaPage page = SharedMediaPage::fromJson(json);
    touch(QString::number(page.items().size() + page.totalCount()));
#elif defined(CHAT_FUZZ_CAPABILITIES)
    const AppCapabilities caps = AppCapabilities::fromAnswer(json);
    // The same object goes in twice, once as a full answer and once straight to the constructor,
    // so both ways in see every input.
    const AppCapabilities data(json);
    for (const QString &key : {QStringLiteral("native"), QStringLiteral("pages"), QStringLiteral("pin")}) {
        touch(caps.label(key, QStringLiteral("desktop_") + key));
        touch(data.label(key, QStringLiteral("desktop_") + key));
        // The sum has no meaning of its own; it uses both results in one call.
        touch(QString::number(caps.isEnabled(key) + data.isEnabled(key)));
    }
    touch(QString::number(caps.maxMediaPerMessage() + data.maxMediaPerMessage()));
#else
#error "choose a reader entry point"
#endif
}

} // namespace

// libFuzzer calls this once, before the first input, so the setup is not repeated for each one.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Malformed input is the normal case here, and a warning for each one would slow the run and
    // bury real reports.
    QLoggingCategory::setFilterRules(QStringLiteral("parlohaus.chat.read.warning=false"));
    ApiRuntimeConfig::install(
        ApiRuntimeConfig::fromJson(QJsonObject{{"origin", "https://site.test"}, {"credential", "c"},
                                       {"signatureSeed", "s"}, {"endpoints", QJsonObject()}},
            QStringLiteral("fuzz")));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // fromRawData borrows the fuzzer's buffer without copying it. That is enough because parsing
    // ends within this statement and the document keeps its own storage.
    const QJsonDocument doc
        = QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    // False for bytes that do not parse as well as for a top-level array, so the readers only ever
    // start from an object.
    if (!doc.isObject())
        return 0;
    try {
        readOne(doc.object());
    } catch (const JsonTypeError &) {
        // A value of the wrong kind: the caller's failed request.
    }
    return 0;
}

/*
 * Feeds small JSON texts through ChatMessage and MessageSummary and checks the values that come
 * out, then does the same for message pages, text clean-up, reaction emoji and list operations.
 * The data-driven cases run the JSON through a reader, flatten the result with ChatTest::describe
 * and compare it with a second JSON text that lists the fields of interest. ChatMessage normalises
 * its input before reading it, while MessageSummary takes the raw object, so one input can give
 * different results. Relative addresses are resolved against a site origin that has to be
 * installed before the first row runs.
 */
#include "chat/ChatTestSupport.h"
#include "chat/model/ChatPages.h"
#include "chat/model/JsonRead.h"
#include "chat/model/MessageListOps.h"
#include "chat/model/MessageText.h"
#include "chat/model/ReactionEmoji.h"
#include "support/TestSupport.h"

namespace {

// Lets a JsonTypeError from fromJson pass through to the caller, which wrongKindsFail depends on.
ChatMessage message(const QByteArray &json)
{
    return ChatMessage::fromJson(ChatTest::parse(json));
}

// Gives one text to the whole list, so that after a merge the text shows which list a message came
// from.
QList<ChatMessage> messagesWithIds(const QStringList &ids, const QString &text)
{
    QList<ChatMessage> out;
    for (const QString &id : ids)
        out.append(ChatMessage::fromJson(QJsonObject{{"message_id", id}, {"message", text}}));
    return out;
}

// Packs identity, text and order into one comparable list, for example "5:old". An empty id leaves
// a leading colon, as in ":b".
QStringList idsAndTexts(const QList<ChatMessage> &messages)
{
    QStringList out;
    for (const ChatMessage &m : messages)
        out.append(m.messageId() + QLatin1Char(':') + m.text());
    return out;
}

} // namespace

class ChatMessageTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ChatTest::installOrigin(); }
    // Qt Test calls this once after the last test function, so the origin stays available to all
    // the rows.
    void cleanupTestCase() { ApiRuntimeConfig::clear(); }

    // One raw message in, the fields that matter for the case out.
    void reads_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("expected");

        // The text '0' counts as false and locks the message. Content and media are emptied,
        // whichever key they came under, while ids, user name, time and story id survive. With
        // nothing left to describe, the preview ends at "Attachment".
        QTest::newRow("locked by can_get_details text 0")
            << QByteArray("{'message_id':9,'user_id':3,'user_name':'bo','time':'10:00','can_get_details':'0',"
                          "'message':'secret','image':'i.jpg','video':'v.mp4','voice_note':'n.m4a','sticker':'s.png',"
                          "'file_url':'f.pdf','story_id':7,'reply':{'snippet':'x'},"
                          "'reply_to_message':{'message':'q'},'call':{'type':'audio'},"
                          "'media':{'items':[{'source':'a.jpg'}]},'native_attachments':[{'url':'a.jpg'}]}")
            << QByteArray(
                   "{'messageType':'locked','text':'','image':null,'video':null,'voiceNote':null,"
                   "'sticker':null,'file':null,'storyAction':null,'replyTo':null,'call':null,'attachments':[],"
                   "'canGetDetails':false,'messageId':'9','userId':'3','userName':'bo','time':'10:00','storyId':7,"
                   "'previewText':'Attachment'}");
        // A payment flag locks without can_get_details being sent, and canGetDetails then reads
        // false as well. The text 'yes' counts as true here.
        QTest::newRow("locked by payment flag")
            << QByteArray("{'message_id':'1','needs_payment':'yes','message':'m','image':'i.jpg'}")
            << QByteArray("{'messageType':'locked','text':'','image':null,'canGetDetails':false}");
        QTest::newRow("locked by age flag")
            << QByteArray("{'message_id':'1','needs_age_verification':true,'sticker_title':'t'}")
            << QByteArray("{'messageType':'locked','stickerTitle':null}");
        // Null is treated like a missing key, so details stay allowed. Reading it as false would
        // lock an ordinary message.
        QTest::newRow("null can_get_details is not locked")
            << QByteArray("{'message_id':'1','can_get_details':null,'message':'hi','message_type':'text'}")
            << QByteArray("{'messageType':'text','text':'hi','canGetDetails':true}");
        // Items come before the gif, which is added as a photo named "GIF". The file with an empty
        // source is dropped. The expected strings are kind, address and name, so an entry without
        // a name ends in a blank.
        QTest::newRow("newer media layout and gif")
            << QByteArray("{'message_id':'1','media':{'items':[{'source':'a.jpg','media_type':'photo'}],"
                          "'files':[{'source':'','name':'empty'}]},'gif':'g.gif'}")
            << QByteArray("{'attachments':['photo https://site.test/a.jpg ','photo https://site.test/g.gif GIF']}");
        // An entry without media_type becomes a 'file'. The audio is a single object, not a list,
        // and follows the files; its absolute address is left as it is.
        QTest::newRow("media audio and default kind")
            << QByteArray("{'message_id':'1','media':{'files':[{'source':'/f.pdf','name':'f.pdf'}],"
                          "'audio':{'source':'https://cdn.test/a.m4a','media_type':'audio'}}}")
            << QByteArray("{'attachments':['file https://site.test/f.pdf f.pdf','audio https://cdn.test/a.m4a ']}");
        // Once native_attachments is a list, media is not used, so a.jpg is missing from the
        // result. Of the four entries just x.png remains: the others have an empty address, a
        // script address, or are no object at all.
        QTest::newRow("existing attachment list wins, empty and unsafe urls dropped")
            << QByteArray(
                   "{'message_id':'1','native_attachments':[{'url':'x.png','name':'x'},{'url':''},"
                   "{'kind':'photo','url':'javascript:alert(1)'},'text'],'media':{'items':[{'source':'a.jpg'}]}}")
            << QByteArray("{'attachments':['file https://site.test/x.png x']}");
        // The next three rows fix the order for quoted text: reply_to_message comes first, then
        // the snippet of reply, then the message of reply.
        QTest::newRow("reply object with only a snippet")
            << QByteArray("{'message_id':'2','reply':{'snippet':'quoted words'}}")
            << QByteArray("{'replyTo':'quoted words'}");
        QTest::newRow("reply object falls back to its message")
            << QByteArray("{'message_id':'2','reply':{'message':'m'}}") << QByteArray("{'replyTo':'m'}");
        QTest::newRow("reply_to_message object wins over reply")
            << QByteArray("{'message_id':'2','reply_to_message':{'message_decoded':'a'},'reply':{'snippet':'b'}}")
            << QByteArray("{'replyTo':'a'}");
        // A full name that is present but empty is taken as the answer. The first and last names
        // are joined when the key is missing, as the next two rows show.
        QTest::newRow("empty full name kept")
            << QByteArray("{'user_fullname':'','user_firstname':'Ann','user_lastname':'Lee'}")
            << QByteArray("{'userFullname':''}");
        // A blank part is left out before joining, so the result is "Ann" without a trailing
        // space.
        QTest::newRow("full name from non-blank parts")
            << QByteArray("{'user_firstname':'Ann','user_lastname':' '}") << QByteArray("{'userFullname':'Ann'}");
        QTest::newRow("full name from both parts")
            << QByteArray("{'user_firstname':'Ann','user_lastname':'Lee'}") << QByteArray("{'userFullname':'Ann Lee'}");
        // An empty message_decoded does not count as text, so message is used. The zero-width
        // space inside it and the blank at its end are both removed, which turns four characters
        // into "ab".
        QTest::newRow("zero-width characters removed")
            << QByteArray("{\"message_decoded\":\"\",\"message\":\"a\\u200bb \"}") << QByteArray("{'text':'ab'}");
        // The decoded text is taken as it stands, with its tags; the reader does not strip markup.
        QTest::newRow("decoded text preferred")
            << QByteArray("{\"message_decoded\":\"<b>x</b>\",\"message\":\"&lt;b&gt;\"}")
            << QByteArray("{'text':'<b>x</b>'}");
        // Keys are trimmed and an empty key is dropped, but a count that is no number stays in the
        // map as 0. The total comes from its own field: 8 here, although the counts add up to 3.
        QTest::newRow("reaction counts") << QByteArray(
            "{'reactions':{' like ':'3','':5,'love':'x','wow':null},'reactions_total_count':'8'}")
                                         << QByteArray(
                                                "{'reactions':{'like':3,'love':0,'wow':0},'reactionsTotalCount':8}");
        // A list here reads as no reactions, whereas a wrong kind under media raises
        // JsonTypeError.
        QTest::newRow("reactions as a list")
            << QByteArray("{'reactions':[{'like':1}]}") << QByteArray("{'reactions':{}}");
        // A file address makes a file even when the type is image. Without a media_url the
        // download address repeats the file address.
        QTest::newRow("file url of an image message")
            << QByteArray("{'message_type':'image','file_url':'https://cdn.test/f.jpg'}")
            << QByteArray("{'file':{'source':'','url':'https://cdn.test/f.jpg','downloadUrl':'https://cdn.test/f.jpg',"
                          "'name':'','mimeType':'','extension':'','size':0}}");
        QTest::newRow("mime type alone is no file")
            << QByteArray("{'message_type':'text','mime_type':'image/png'}") << QByteArray("{'file':null}");
        // The type is compared without regard to case, and type 'file' by itself is enough for a
        // file with empty fields. The next row shows that it is not trimmed first.
        QTest::newRow("type File without keys is an empty file")
            << QByteArray("{'message_type':'File'}")
            << QByteArray("{'file':{'source':'','url':'','downloadUrl':'','name':'','mimeType':'','extension':'',"
                          "'size':0},'previewText':'File'}");
        QTest::newRow("padded type file is no file")
            << QByteArray("{'message_type':' file'}") << QByteArray("{'file':null}");
        // The presence of media_url decides, not its content: an empty one still replaces the file
        // address as download address. Compare the image row above, where the key is missing.
        QTest::newRow("file type takes media_url as download, even empty")
            << QByteArray("{'message_type':'file','file_url':'https://cdn.test/f','media_url':'','file_name':'f.txt'}")
            << QByteArray("{'file':{'source':'','url':'https://cdn.test/f','downloadUrl':'','name':'f.txt',"
                          "'mimeType':'','extension':'','size':0},'previewText':'f.txt'}");
        // The nested object wins over the flat file_url, which does not fill the empty download
        // address either. The name comes from original_name, and the size text '12' becomes the
        // number 12.
        QTest::newRow("nested file object")
            << QByteArray("{'file':{'url':'https://cdn.test/r.pdf','original_name':'r.pdf','file_size':'12',"
                          "'mime_type':'application/pdf'},'file_url':'ignored'}")
            << QByteArray("{'file':{'source':'','url':'https://cdn.test/r.pdf','downloadUrl':'','name':'r.pdf',"
                          "'mimeType':'application/pdf','extension':'','size':12},'hasSharedContent':true}");
        // A story action is written as type, bar and reaction. The reaction keeps the case it was
        // sent in, while the emoji lookup for the preview ignores case.
        QTest::newRow("story reaction from flat keys")
            << QByteArray("{'story_id':7,'story_reaction':'LOVE'}")
            << QByteArray(
                   "{\"storyAction\":\"story_reaction|LOVE\",\"previewText\":\"Reacted \\u2764\\ufe0f to a story\"}");
        // Story id 0 means no story, so the text is shown as an ordinary message.
        QTest::newRow("story id 0 with text has no story action")
            << QByteArray("{'story_id':0,'message':'hi'}") << QByteArray("{'storyAction':null,'previewText':'hi'}");
        // The dash stands for an action without a reaction. The preview is the bare text here,
        // while a MessageSummary of a story reply puts "Replied to a story: " in front.
        QTest::newRow("story reply from media id and text")
            << QByteArray("{'story_media_id':'4','message':'nice','story_text':' caption '}")
            << QByteArray("{'storyAction':'story_reply|-','storyText':'caption','previewText':'nice'}");
        // The story type is trimmed and lower-cased before it is compared, unlike the type 'file',
        // which is not trimmed.
        QTest::newRow("story type from message type without story") << QByteArray(
            "{'message_type':' Story_Reply ','message':'x'}") << QByteArray("{'storyAction':'story_reply|-'}");
        // The action object carries no reaction of its own, so the message's reaction_type fills
        // it in, and the story text comes from the separate story object.
        QTest::newRow("story action object, reaction from the message")
            << QByteArray("{'story_action':{'action_type':' STORY_REACTION '},'reaction_type':'haha',"
                          "'story':{'text':'t'}}")
            << QByteArray("{\"storyAction\":\"story_reaction|haha\",\"storyText\":\"t\",\"previewText\":\"Reacted "
                          "\\ud83d\\ude02 to a story\"}");
        // A blank action type makes the object count as missing, and the flat story_id and
        // story_reaction decide instead.
        QTest::newRow("story action object with empty type falls back")
            << QByteArray("{'story_action':{'action_type':' '},'story_id':3,'story_reaction':'wow'}")
            << QByteArray("{'storyAction':'story_reaction|wow'}");
        // An address starting with one slash gets the site origin; one starting with two slashes
        // already names its host and gets just the https scheme.
        QTest::newRow("sticker resolved, preview and title")
            << QByteArray("{'sticker':'/s/w.png','sticker_preview':'//cdn.test/w.png','sticker_title':' Wave '}")
            << QByteArray("{'sticker':'https://site.test/s/w.png','stickerPreview':'https://cdn.test/w.png',"
                          "'previewText':'Wave'}");
        // The text 'null' counts as no sticker rather than as a relative address. Without that
        // rule it would resolve to an address on the site.
        QTest::newRow("sticker text null and unsafe sticker")
            << QByteArray("{'sticker':'null','sticker_preview':'file:///etc/passwd'}")
            << QByteArray("{'sticker':null,'stickerPreview':null,'previewText':'Attachment'}");
        // An image keeps its relative address, unlike a sticker. A refused address reads as null
        // for the video but as an empty string for the user picture.
        QTest::newRow("image used as sent, unsafe image absent")
            << QByteArray("{'image':'uploads/a.jpg','video':'javascript:x()','user_picture':'data:x'}")
            << QByteArray("{'image':'uploads/a.jpg','video':null,'userPicture':'','previewText':'Photo',"
                          "'hasSharedContent':true}");
        QTest::newRow("preview order: video then voice note")
            << QByteArray("{'video':'v.mp4','voice_note':'n.m4a','image':''}") << QByteArray("{'previewText':'Video'}");
        QTest::newRow("voice note preview")
            << QByteArray("{'voice_note':'n.m4a'}") << QByteArray("{'previewText':'Voice note'}");
        // One true flag is enough: 'no' reads as false and '1' as true.
        QTest::newRow("edited by either flag")
            << QByteArray("{'edited':'no','is_edited':'1'}") << QByteArray("{'edited':true}");
        QTest::newRow("not edited") << QByteArray("{'edited':0}") << QByteArray("{'edited':false}");
        QTest::newRow("own reaction") << QByteArray("{'i_react':'true','i_reaction':'love'}")
                                      << QByteArray("{'iReact':true,'iReaction':'love'}");
        QTest::newRow("call object kept")
            << QByteArray("{'message_type':'call','call':{'status':'ended','duration':95}}")
            << QByteArray("{'call':{'status':'ended','duration':95}}");
        QTest::newRow("call of another kind ignored") << QByteArray("{'call':'audio'}") << QByteArray("{'call':null}");
        // Numeric ids become text without a fraction, so 3.0 gives '3', while page_id goes the
        // other way, from text to number.
        QTest::newRow("ids as text, page id")
            << QByteArray("{'message_id':12,'conversation_id':3.0,'user_id':'u7','page_id':'501'}")
            << QByteArray("{'messageId':'12','conversationId':'3','userId':'u7','pageId':501}");
        QTest::newRow("web link is shared content")
            << QByteArray("{'message':'see https://x.test/a)'}") << QByteArray("{'hasSharedContent':true}");
        // The scheme alone is not a link; something has to follow it directly, and here a blank
        // does.
        QTest::newRow("no link, no content")
            << QByteArray("{'message':'see https:// x'}") << QByteArray("{'hasSharedContent':false}");
    }

    // The second check runs for each row and demands that normalising be stable: a message read
    // from already normalised JSON must equal the first reading. A locked message has to stay
    // locked, and an attachment list must not be extended again.
    void reads()
    {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, expected);
        const ChatMessage read = message(json);
        CHAT_COMPARE_FIELDS(ChatTest::describe(read), ChatTest::parse(expected));
        // Reading a message directly equals reading its normalised form.
        QVERIFY(ChatMessage::fromJson(normalizeMessageJson(ChatTest::parse(json))) == read);
    }

    // These rows cover the reader for short previews. It uses the message type as a fallback, so a
    // sticker or file without further data still gets a fitting word.
    void summaries_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("sticker type without url or title")
            << QByteArray("{'message_type':'sticker'}") << QByteArray("{'previewText':'Sticker'}");
        // The type matches in any case, and a blank file name is skipped in favour of the word
        // "File".
        QTest::newRow("file type without file")
            << QByteArray("{'message_type':'FILE','file_name':' '}") << QByteArray("{'previewText':'File'}");
        QTest::newRow("no content") << QByteArray("{'message_type':'text'}")
                                    << QByteArray("{'previewText':'Attachment'}");
        QTest::newRow("story reply labelled") << QByteArray("{'story_id':5,'message':' hey '}")
                                              << QByteArray("{'previewText':'Replied to a story: hey'}");
        // ChatMessage would turn this input into a locked message with empty text. The summary
        // keeps the text, and its type is empty because none was sent.
        QTest::newRow("summary is not normalised: locked flags ignored") << QByteArray(
            "{'can_get_details':'0','message':'still here'}") << QByteArray("{'text':'still here','messageType':''}");
        QTest::newRow("sticker resolved")
            << QByteArray("{'sticker':'s.png'}") << QByteArray("{'sticker':'https://site.test/s.png'}");
    }

    void summaries()
    {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, expected);
        CHAT_COMPARE_FIELDS(
            ChatTest::describe(MessageSummary::fromJson(ChatTest::parse(json))), ChatTest::parse(expected));
    }

    // Pins the difference between the two readers on the same object, so a change that makes one
    // share the preview code of the other shows up here.
    void stickerSummaryAndMessageDiffer()
    {
        const QJsonObject json{{"message_type", "sticker"}};
        QCOMPARE(MessageSummary::fromJson(json).previewText(), QStringLiteral("Sticker"));
        QCOMPARE(ChatMessage::fromJson(json).previewText(), QStringLiteral("Attachment"));
    }

    // Values of the wrong kind in these places raise an error instead of reading as absent. The
    // page readers build on this: they catch a bad message by its error and leave it out.
    void wrongKindsFail_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("media items not a list") << QByteArray("{'media':{'items':'a.jpg'}}");
        QTest::newRow("media files not a list") << QByteArray("{'media':{'files':{'source':'a'}}}");
        // The story id together with the text makes this a story reply, so the story object is
        // read and its author has to be an object.
        QTest::newRow("story author not an object")
            << QByteArray("{'story_id':1,'message':'hi','story':{'author':'bo'}}");
        QTest::newRow("story media not an object")
            << QByteArray("{'story_action':{'action_type':'story_reply','story':{'media':[1]}}}");
        // A native_attachments value that is no list does not hide media, so the number under
        // items is still reached and refused.
        QTest::newRow("media items a number when attachments is no list")
            << QByteArray("{'native_attachments':'x','media':{'items':5}}");
        // The fault sits in the quoted message, yet reading the outer message fails as a whole.
        QTest::newRow("quoted message with a bad story")
            << QByteArray("{'reply_to_message':{'story_id':2,'message':'hi','story':{'author':1}}}");
    }

    void wrongKindsFail()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, message(json));
    }

    void lockedMessageIgnoresMalformedMedia()
    {
        // Locking drops the media before it is read.
        QCOMPARE(message("{'can_get_details':false,'media':{'items':'bad'}}").messageType(), QStringLiteral("locked"));
    }

    // A bad entry costs just that entry: message 2 fails on its media and 'junk' is no object, so
    // 1 and 3 remain in order. A messages value that is no list fails the whole page.
    void pageSkipsMalformedMessage()
    {
        const QJsonObject answer
            = ChatTest::parse("{'status':'success','data':{'messages':["
                              "{'message_id':'1','message':'a'},{'message_id':'2','media':{'items':'broken'}},'junk',"
                              "{'message_id':'3','message':'c'}],'has_more':'yes','user_is_online':'1'}}");
        const MessagePage page = MessagePage::fromAnswer(answer);
        QCOMPARE(idsAndTexts(page.messages()), (QStringList{"1:a", "3:c"}));
        QVERIFY(!page.hasMore()); // only the JSON boolean true counts for message pages
        QVERIFY(page.userIsOnline());
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, MessagePage::fromAnswer(ChatTest::parse("{'data':{'messages':{}}}")));
        // A list in place of the data object gives an empty page, not an error.
        QCOMPARE(MessagePage::fromAnswer(ChatTest::parse("{'data':[]}")).messages().size(), 0);
        // A next offset implies more messages even without has_more, and it may arrive as text.
        QVERIFY(MessagePage::fromAnswer(ChatTest::parse("{'data':{'next_offset':'20'}}")).hasMore());
    }

    // Members left out of the initialiser keep the value of the original, and the original itself
    // must stay unchanged.
    void copyWithChangesOnlyGivenFields()
    {
        const ChatMessage original = message(
            "{'message_id':'5','conversation_id':'1','message':'old',"
            "'reactions':{'like':1},'reactions_total_count':1,'i_reaction':'like','i_react':true,'image':'a.jpg'}");
        const ChatMessage copy = original.copyWith({.text = QStringLiteral("new"), .edited = true});
        QCOMPARE(copy.text(), QStringLiteral("new"));
        QVERIFY(copy.edited());
        QCOMPARE(copy.conversationId(), QStringLiteral("1"));
        QCOMPARE(copy.iReaction(), std::optional<QString>(QStringLiteral("like")));
        QCOMPARE(copy.image(), original.image());
        QCOMPARE(original.text(), QStringLiteral("old"));
        // An empty string is a given value and clears the own reaction. A missing optional would
        // mean "keep", and the result would still be "like".
        const ChatMessage reacted = original.copyWith(
            {.reactions = ReactionCounts{{"love", 1}}, .reactionsTotalCount = 1, .iReaction = QString()});
        QCOMPARE(reacted.reactions().value("love"), 1);
        QCOMPARE(reacted.iReaction(), std::optional<QString>(QString()));
    }

    void textHelpers_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("plain");
        // The ampersand is decoded first: "&amp;lt;" becomes "&lt;" and then "<". Tags have to be
        // removed before that, or the decoded "<" could be taken for the start of one.
        QTest::newRow("entities replaced in order") << "<p>a&amp;lt;b</p>"
                                                    << "a<b";
        // A tag leaves a space so that words on both sides of a break do not run together; the
        // runs this produces shrink to one space and the ends are trimmed.
        QTest::newRow("tags become spaces") << "<b>x</b><br/>y"
                                            << "x y";
        QTest::newRow("quotes and nbsp") << "&quot;a&quot;&nbsp;&#039;b&#039;"
                                         << "\"a\" 'b'";
        QTest::newRow("blank runs") << "  a \n\t b  "
                                    << "a b";
    }

    void textHelpers()
    {
        QFETCH(QString, html);
        QFETCH(QString, plain);
        QCOMPARE(stripHtml(html), plain);
    }

    // Keys are matched after trimming and without regard to case. An empty key gives the same
    // thumbs-up as "like".
    void reactionEmojiTable_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("emoji");
        QTest::newRow("love") << " LOVE " << QStringLiteral("\u2764\uFE0F");
        QTest::newRow("haha") << "haha" << QStringLiteral("\U0001F602");
        QTest::newRow("yay") << "yay" << QStringLiteral("\U0001F389");
        QTest::newRow("wow") << "wow" << QStringLiteral("\U0001F62E");
        QTest::newRow("sad") << "sad" << QStringLiteral("\U0001F622");
        QTest::newRow("angry") << "Angry" << QStringLiteral("\U0001F621");
        QTest::newRow("like") << "like" << QStringLiteral("\U0001F44D");
        QTest::newRow("empty") << "" << QStringLiteral("\U0001F44D");
    }

    // Both functions are checked with the same key, so an emoji in a story preview cannot drift
    // from the one shown for a normal reaction.
    void reactionEmojiTable()
    {
        QFETCH(QString, key);
        QFETCH(QString, emoji);
        QCOMPARE(reactionEmoji(key), emoji);
        QCOMPARE(storyReactionEmoji(StoryMessageAction(QStringLiteral("story_reaction"), key, {})), emoji);
    }

    // Blank text gives the label without a colon, and a missing reaction falls back to the
    // thumbs-up.
    void storyLabels()
    {
        const StoryMessageAction reply(QStringLiteral("story_reply"), std::nullopt, {});
        QCOMPARE(storyActionLabel(reply, QStringLiteral("  ")), QStringLiteral("Replied to a story"));
        QCOMPARE(storyActionLabel(reply, QStringLiteral(" hi ")), QStringLiteral("Replied to a story: hi"));
        QCOMPARE(storyReactionEmoji(StoryMessageAction(QStringLiteral("story_reaction"), std::nullopt, {})),
            QStringLiteral("\U0001F44D"));
    }

    // For an id in both lists the second argument wins, so 7 carries "new". The result is ordered
    // by id rather than by arrival, which moves 6 in front of 7.
    void mergeAndRemove()
    {
        const auto older = messagesWithIds({"5", "7"}, "old");
        const auto newer = messagesWithIds({"7", "6"}, "new");
        QCOMPARE(idsAndTexts(MessageListOps::mergeById(older, newer)), (QStringList{"5:old", "6:new", "7:new"}));
        QCOMPARE(idsAndTexts(older), (QStringList{"5:old", "7:old"})); // arguments unchanged
        // Numeric order, not text order; ids that are no numbers go last.
        QCOMPARE(idsAndTexts(MessageListOps::mergeById(
                     messagesWithIds({"10", "x", "9"}, "a"), messagesWithIds({"", "100"}, "b"))),
            (QStringList{"9:a", "10:a", "100:b", "x:a", ":b"}));
        const auto list = messagesWithIds({"1", "2", " 3", "4"}, "m");
        QCOMPARE(idsAndTexts(MessageListOps::removeIds(list, {" 2 ", "3", "9"})),
            (QStringList{"1:m", " 3:m", "4:m"})); // ids trimmed, message ids compared as they are
        QCOMPARE(idsAndTexts(MessageListOps::removeById(list, "4")), (QStringList{"1:m", "2:m", " 3:m"}));
        // The replacement takes the place of the message with the same id, so the order of the
        // list does not change.
        const ChatMessage replacement = ChatMessage::fromJson(QJsonObject{{"message_id", "2"}, {"message", "r"}});
        QCOMPARE(
            idsAndTexts(MessageListOps::replaceById(list, replacement)), (QStringList{"1:m", "2:r", " 3:m", "4:m"}));
    }
};

// The class declares Q_OBJECT in a source file, so the moc file has to be included here, after the
// class definition.
PARLOHAUS_TEST(ChatMessageTest)
#include "ChatMessageTest.moc"

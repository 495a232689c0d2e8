#include "core/model/messages.h"

#include <gtest/gtest.h>

namespace velmora::model {
namespace {

class Messages : public ::testing::Test {
protected:
    void TearDown() override { set_message_lang("en"); }
};

TEST_F(Messages, EveryTextInEveryLanguageFillsItsPlaceholders) {
    for (const char* lang : {"de", "en", "es", "fr", "it", "pt"}) {
        set_message_lang(lang);
        ASSERT_EQ(message_lang(), lang);
        for (Msg id : {Msg::cancelled,           Msg::recording_is_folder,
                       Msg::recording_is_output, Msg::intro_is_output,
                       Msg::delivery_failed,     Msg::value_out_of_range,
                       Msg::fade_too_long,       Msg::not_a_video,
                       Msg::no_video_stream,     Msg::no_audio_stream,
                       Msg::wrong_resolution,    Msg::recording_truncated,
                       Msg::fade_shortened,      Msg::no_cut_points,
                       Msg::cannot_write,        Msg::no_program,
                       Msg::cannot_start,        Msg::duration_unreadable,
                       Msg::process_failed,      Msg::process_stalled,
                       Msg::process_too_long,    Msg::newline_in_file_name,
                       Msg::join_incomplete}) {
            const std::string text = message(id, {"/a/{1}.mp4", "<why>"});
            EXPECT_FALSE(text.empty()) << lang;
            // A value is inserted once, never read as a placeholder itself.
            EXPECT_EQ(text.find("{0}"), std::string::npos) << lang << ": " << text;
            if (id != Msg::cancelled && id != Msg::no_program) {
                EXPECT_NE(text.find("/a/{1}.mp4"), std::string::npos) << lang << ": " << text;
            }
        }
    }
    set_message_lang("xx"); // unknown: unchanged
    EXPECT_EQ(message_lang(), "pt");
    set_message_lang("de");
    EXPECT_EQ(message(Msg::cancelled), "Abgebrochen.");
}

TEST_F(Messages, LanguageOfALocaleName) {
    const struct {
        const char* name;
        const char* lang;
    } cases[] = {{"de_DE.UTF-8", "de"}, {"pt_BR", "pt"}, {"fr", "fr"},    {"IT_it", "it"},
                 {"C.UTF-8", "en"},     {"", "en"},      {"nl_NL", "en"}, {"es@euro", "es"}};
    for (const auto& c : cases) {
        EXPECT_EQ(lang_from_locale_name(c.name), c.lang) << c.name;
    }
}

} // namespace
} // namespace velmora::model

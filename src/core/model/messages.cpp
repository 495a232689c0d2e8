#include "core/model/messages.h"

#include <array>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <vector>

namespace velmora::model {

namespace {

constexpr std::array<std::string_view, 6> CODES = {"de", "en", "es", "fr", "it", "pt"};

struct Entry {
    Msg id;
    std::array<std::string_view, 6> text; // in the order of CODES
};

// clang-format off
constexpr Entry TEXTS[] = {
    {Msg::cancelled, {
        "Abgebrochen.",
        "Cancelled.",
        "Cancelado.",
        "Annulé.",
        "Annullato.",
        "Cancelado.",
    }},
    {Msg::recording_is_folder, {
        "{0} ist ein Ordner. Bitte die Videodatei der Aufnahme wählen.",
        "{0} is a folder. Choose the video file of the recording.",
        "{0} es una carpeta. Elige el archivo de vídeo de la grabación.",
        "{0} est un dossier. Choisissez le fichier vidéo de l'enregistrement.",
        "{0} è una cartella. Scegli il file video della registrazione.",
        "{0} é uma pasta. Escolha o ficheiro de vídeo da gravação.",
    }},
    {Msg::recording_is_output, {
        "Die Aufnahme {0} ist zugleich eine Datei, die dieser Auftrag im Ausgabeordner überschreiben oder löschen würde. Bitte einen anderen Ausgabeordner wählen oder die Aufnahme umbenennen.",
        "The recording {0} is also a file that this job would overwrite or delete in the output folder. Choose another output folder or rename the recording.",
        "La grabación {0} es también un archivo que este trabajo sobrescribiría o borraría en la carpeta de salida. Elige otra carpeta de salida o cambia el nombre de la grabación.",
        "L'enregistrement {0} est aussi un fichier que cette tâche écraserait ou supprimerait dans le dossier de sortie. Choisissez un autre dossier de sortie ou renommez l'enregistrement.",
        "La registrazione {0} è anche un file che questo lavoro sovrascriverebbe o cancellerebbe nella cartella di output. Scegli un'altra cartella di output o rinomina la registrazione.",
        "A gravação {0} é também um ficheiro que este trabalho substituiria ou apagaria na pasta de saída. Escolha outra pasta de saída ou mude o nome da gravação.",
    }},
    {Msg::intro_is_output, {
        "Das Intro-Video {0} ist zugleich eine Datei, die dieser Auftrag im Ausgabeordner überschreiben oder löschen würde. Bitte einen anderen Ausgabeordner wählen oder das Intro umbenennen.",
        "The intro video {0} is also a file that this job would overwrite or delete in the output folder. Choose another output folder or rename the intro.",
        "El vídeo de introducción {0} es también un archivo que este trabajo sobrescribiría o borraría en la carpeta de salida. Elige otra carpeta de salida o cambia el nombre de la introducción.",
        "La vidéo d'intro {0} est aussi un fichier que cette tâche écraserait ou supprimerait dans le dossier de sortie. Choisissez un autre dossier de sortie ou renommez l'intro.",
        "Il video intro {0} è anche un file che questo lavoro sovrascriverebbe o cancellerebbe nella cartella di output. Scegli un'altra cartella di output o rinomina l'intro.",
        "O vídeo de introdução {0} é também um ficheiro que este trabalho substituiria ou apagaria na pasta de saída. Escolha outra pasta de saída ou mude o nome da introdução.",
    }},
    {Msg::delivery_failed, {
        "Kopieren in den Ausgabeordner fehlgeschlagen ({1}). Das Ergebnis liegt in: {0}",
        "Could not copy the result into the output folder ({1}). It is kept in: {0}",
        "No se pudo copiar el resultado en la carpeta de salida ({1}). Se conserva en: {0}",
        "Impossible de copier le résultat dans le dossier de sortie ({1}). Il est conservé dans : {0}",
        "Impossibile copiare il risultato nella cartella di output ({1}). È conservato in: {0}",
        "Não foi possível copiar o resultado para a pasta de saída ({1}). Fica guardado em: {0}",
    }},
};
// clang-format on

std::atomic<std::size_t> g_lang{1}; // English

std::size_t index_of(std::string_view code) {
    for (std::size_t i = 0; i < CODES.size(); ++i) {
        if (CODES[i] == code) {
            return i;
        }
    }
    return CODES.size();
}

} // namespace

void set_message_lang(std::string_view code) {
    const std::size_t i = index_of(code);
    if (i < CODES.size()) {
        g_lang.store(i);
    }
}

std::string message_lang() {
    return std::string(CODES[g_lang.load()]);
}

std::string message(Msg id, std::initializer_list<std::string> args) {
    std::string_view text;
    for (const auto& e : TEXTS) {
        if (e.id == id) {
            text = e.text[g_lang.load()];
        }
    }
    const std::vector<std::string> values(args);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{' && i + 2 < text.size() && text[i + 2] == '}' &&
            std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
            const auto n = static_cast<std::size_t>(text[i + 1] - '0');
            if (n < values.size()) {
                out += values[n];
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string lang_from_locale_name(std::string_view name) {
    std::string code(name.substr(0, name.find_first_of("_.@")));
    for (char& c : code) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return index_of(code) < CODES.size() ? code : "en";
}

std::string lang_from_environment() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v != nullptr && *v != '\0') {
            return lang_from_locale_name(v);
        }
    }
    return "en";
}

} // namespace velmora::model

/*
 * Keeps the program's texts in six languages and turns a message id and its values into a finished
 * sentence in the language in force. The table is checked while the code is built, so the lookup
 * at run time needs no branch for a missing text. One atomic index picks the language:
 * set_message_lang stores it, while message and message_lang read it. The two lang_from functions
 * only work out a code from a locale name or the environment; their result takes effect once a
 * caller passes it to set_message_lang.
 */
#include "core/model/messages.h"
#include "core/model/text.h"

#include <array>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <vector>

namespace velmora::model {

namespace {

// One row of the catalogue. Rows are found by their id and not by their position, so TEXTS may
// list them in an order other than that of the Msg enumerators, and related messages can stand
// together. The views point at string literals, which live as long as the program, so a row owns
// nothing and the whole table can be constexpr.
struct Entry {
    // The key that message() compares. A new message needs its enumerator ahead of msg_count_ and
    // exactly one row with that id; leaving out the row or writing it twice stops the build in
    // catalogue_fault.
    Msg id;
    // The position is the language: the index that lang_index gives for a code is used here
    // directly, so swapping two texts in a row shows the wrong language and no check notices it.
    // The array's length follows LANG_CODES. One text too many does not compile, and one too few
    // leaves an empty view at the end, which catalogue_fault reports. After adding a language,
    // each row therefore needs one more text before the build passes again.
    std::array<std::string_view, LANG_CODES.size()> text; // in the order of LANG_CODES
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
    {Msg::not_regular_file, {
        "{0} ist keine gewöhnliche Datei (eine Pipe, ein Gerät oder ein Socket). Bitte die Videodatei wählen.",
        "{0} is not a regular file (a pipe, a device or a socket). Choose the video file.",
        "{0} no es un archivo normal (una tubería, un dispositivo o un socket). Elige el archivo de vídeo.",
        "{0} n'est pas un fichier ordinaire (un tube, un périphérique ou un socket). Choisissez le fichier vidéo.",
        "{0} non è un file normale (una pipe, un dispositivo o un socket). Scegli il file video.",
        "{0} não é um ficheiro normal (um pipe, um dispositivo ou um socket). Escolha o ficheiro de vídeo.",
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
    {Msg::probe_reply_unreadable, {
        "ffprobe ({0}) gab eine Antwort, die sich nicht lesen lässt: {1}\nDas liegt an ffprobe, nicht an der Aufnahme: bitte ffmpeg neu installieren.",
        "ffprobe ({0}) gave an answer that cannot be read: {1}\nThis is ffprobe's fault, not the recording's: install ffmpeg again.",
        "ffprobe ({0}) dio una respuesta que no se puede leer: {1}\nEs un fallo de ffprobe, no de la grabación: instala ffmpeg de nuevo.",
        "ffprobe ({0}) a donné une réponse illisible : {1}\nLa faute en revient à ffprobe, pas à l'enregistrement : réinstallez ffmpeg.",
        "ffprobe ({0}) ha dato una risposta illeggibile: {1}\nÈ un problema di ffprobe, non della registrazione: reinstalla ffmpeg.",
        "O ffprobe ({0}) deu uma resposta que não se consegue ler: {1}\nA falha é do ffprobe, não da gravação: instale o ffmpeg de novo.",
    }},
    {Msg::intro_not_video, {
        "Das Intro {0} ist keine Videodatei, die ffmpeg lesen kann. Bitte ein anderes Intro wählen oder keines.",
        "The intro {0} is not a video that ffmpeg can read. Choose another intro, or none.",
        "La intro {0} no es un vídeo que ffmpeg pueda leer. Elige otra intro o ninguna.",
        "L'intro {0} n'est pas une vidéo que ffmpeg sait lire. Choisissez une autre intro, ou aucune.",
        "L'intro {0} non è un video che ffmpeg sa leggere. Scegli un'altra intro, o nessuna.",
        "A intro {0} não é um vídeo que o ffmpeg consiga ler. Escolha outra intro, ou nenhuma.",
    }},
    {Msg::disk_full, {
        "Der Datenträger mit {0} ist voll. Bitte dort Platz schaffen oder einen anderen Ordner wählen.",
        "The disk that holds {0} is full. Free some space there, or choose another folder.",
        "El disco que contiene {0} está lleno. Libera espacio en él o elige otra carpeta.",
        "Le disque qui contient {0} est plein. Libérez de la place ou choisissez un autre dossier.",
        "Il disco che contiene {0} è pieno. Libera spazio o scegli un'altra cartella.",
        "O disco que contém {0} está cheio. Liberte espaço ou escolha outra pasta.",
    }},
    {Msg::field_pre, {"Sekunden davor", "Seconds before", "Segundos antes", "Secondes avant", "Secondi prima", "Segundos antes"}},
    {Msg::field_post, {"Sekunden danach", "Seconds after", "Segundos después", "Secondes après", "Secondi dopo", "Segundos depois"}},
    {Msg::field_fade, {"Überblendung", "Crossfade", "Fundido", "Fondu enchaîné", "Dissolvenza", "Transição"}},
    {Msg::field_fps, {"Analyse-FPS", "Analysis FPS", "FPS de análisis", "IPS d'analyse", "FPS di analisi", "FPS de análise"}},
    {Msg::field_scale, {"Skalierung", "Scale", "Escala", "Échelle", "Scala", "Escala"}},
    {Msg::field_confirm, {"Bestätigungsframes", "Confirmation frames", "Fotogramas de confirmación", "Images de confirmation", "Fotogrammi di conferma", "Fotogramas de confirmação"}},
    {Msg::whole_out_of_range, {
        "{0} ({1}) muss eine ganze Zahl von {2} bis {3} sein, nicht {4}.",
        "{0} ({1}) must be a whole number from {2} to {3}, not {4}.",
        "{0} ({1}) debe ser un número entero de {2} a {3}, no {4}.",
        "{0} ({1}) doit être un nombre entier de {2} à {3}, pas {4}.",
        "{0} ({1}) deve essere un numero intero da {2} a {3}, non {4}.",
        "{0} ({1}) deve ser um número inteiro de {2} a {3}, não {4}.",
    }},
    {Msg::value_out_of_range, {
        "{0} muss eine Zahl von {1} bis {2} sein, nicht {3}.",
        "{0} must be a number from {1} to {2}, not {3}.",
        "{0} debe ser un número de {1} a {2}, no {3}.",
        "{0} doit être un nombre de {1} à {2}, pas {3}.",
        "{0} deve essere un numero da {1} a {2}, non {3}.",
        "{0} tem de ser um número de {1} a {2}, não {3}.",
    }},
    {Msg::clip_empty, {
        "Sekunden davor und danach ergeben zusammen 0: die Clips wären leer.",
        "Seconds before and after add up to 0: the clips would be empty.",
        "Los segundos antes y después suman 0: los clips estarían vacíos.",
        "Les secondes avant et après font 0 au total : les clips seraient vides.",
        "I secondi prima e dopo sommano a 0: le clip sarebbero vuote.",
        "Os segundos antes e depois somam 0: os clipes ficariam vazios.",
    }},
    {Msg::fade_too_long, {
        "Die Überblendung ({0} s) muss kürzer sein als ein Clip ({1} s davor + {2} s danach).",
        "The crossfade ({0} s) must be shorter than a clip ({1} s before + {2} s after).",
        "El fundido ({0} s) debe ser más corto que un clip ({1} s antes + {2} s después).",
        "Le fondu ({0} s) doit être plus court qu'un clip ({1} s avant + {2} s après).",
        "La dissolvenza ({0} s) deve essere più corta di una clip ({1} s prima + {2} s dopo).",
        "A transição ({0} s) tem de ser mais curta do que um clipe ({1} s antes + {2} s depois).",
    }},
    {Msg::not_a_video, {
        "{0} ist keine Videodatei, die ffmpeg lesen kann.",
        "{0} is not a video file that ffmpeg can read.",
        "{0} no es un archivo de vídeo que ffmpeg pueda leer.",
        "{0} n'est pas un fichier vidéo que ffmpeg sait lire.",
        "{0} non è un file video che ffmpeg possa leggere.",
        "{0} não é um ficheiro de vídeo que o ffmpeg consiga ler.",
    }},
    {Msg::no_video_stream, {
        "{0} enthält keine Videospur.",
        "{0} has no video track.",
        "{0} no tiene pista de vídeo.",
        "{0} n'a pas de piste vidéo.",
        "{0} non ha una traccia video.",
        "{0} não tem faixa de vídeo.",
    }},
    {Msg::silent_recording, {
        "WARN: {0} enthält keine Audiospur; Clips und Highlights bekommen eine stumme Tonspur.",
        "WARN: {0} has no audio track; the clips and highlights get a silent one.",
        "WARN: {0} no tiene pista de audio; los clips y los resúmenes llevan una pista silenciosa.",
        "WARN: {0} n'a pas de piste audio ; les clips et les temps forts reçoivent une piste muette.",
        "WARN: {0} non ha una traccia audio; le clip e gli highlights ricevono una traccia muta.",
        "WARN: {0} não tem faixa de áudio; os clipes e os destaques recebem uma faixa muda.",
    }},
    {Msg::recording_too_small, {
        "{0} hat {1}x{2} Pixel; unter 640x360 sind die Ziffern des Spielstands zu klein, um sie zu unterscheiden.",
        "{0} is {1}x{2} pixels; below 640x360 the score digits are too small to tell apart.",
        "{0} tiene {1}x{2} píxeles; por debajo de 640x360 las cifras del marcador son demasiado pequeñas para distinguirlas.",
        "{0} fait {1}x{2} pixels ; en dessous de 640x360, les chiffres du score sont trop petits pour être distingués.",
        "{0} è di {1}x{2} pixel; sotto 640x360 le cifre del punteggio sono troppo piccole per distinguerle.",
        "{0} tem {1}x{2} píxeis; abaixo de 640x360 os algarismos do marcador são pequenos demais para os distinguir.",
    }},
    {Msg::not_16_by_9, {
        "WARN: Aufnahme mit {0}x{1} ist nicht 16:9; die Anzeige des Spielstands wird oben links im Maßstab der Bildhöhe gesucht.",
        "WARN: the recording is {0}x{1}, not 16:9; the score display is looked for in the top-left corner at the scale of the picture's height.",
        "WARN: la grabación es de {0}x{1}, no 16:9; el marcador se busca en la esquina superior izquierda a la escala de la altura de la imagen.",
        "WARN: l'enregistrement fait {0}x{1}, pas 16:9 ; le tableau des scores est cherché en haut à gauche, à l'échelle de la hauteur de l'image.",
        "WARN: la registrazione è {0}x{1}, non 16:9; il punteggio viene cercato in alto a sinistra, alla scala dell'altezza dell'immagine.",
        "WARN: a gravação tem {0}x{1}, não 16:9; o marcador é procurado no canto superior esquerdo, à escala da altura da imagem.",
    }},
    {Msg::part_differs, {
        "{0} passt nicht zum ersten Teil der Sitzung ({1}): {2}.",
        "{0} does not fit the session's first part ({1}): {2}.",
        "{0} no encaja con la primera parte de la sesión ({1}): {2}.",
        "{0} ne correspond pas à la première partie de la session ({1}) : {2}.",
        "{0} non combacia con la prima parte della sessione ({1}): {2}.",
        "{0} não corresponde à primeira parte da sessão ({1}): {2}.",
    }},
    {Msg::part_size, {
        "Bildgröße {0} statt {1}",
        "frame size {0} instead of {1}",
        "tamaño de imagen {0} en lugar de {1}",
        "taille d'image {0} au lieu de {1}",
        "dimensione del fotogramma {0} invece di {1}",
        "tamanho de imagem {0} em vez de {1}",
    }},
    {Msg::part_rate, {
        "{0} Bilder pro Sekunde statt {1}",
        "{0} frames per second instead of {1}",
        "{0} fotogramas por segundo en lugar de {1}",
        "{0} images par seconde au lieu de {1}",
        "{0} fotogrammi al secondo invece di {1}",
        "{0} imagens por segundo em vez de {1}",
    }},
    {Msg::part_codec, {
        "Videocodec {0} statt {1}",
        "video codec {0} instead of {1}",
        "códec de vídeo {0} en lugar de {1}",
        "codec vidéo {0} au lieu de {1}",
        "codec video {0} invece di {1}",
        "codec de vídeo {0} em vez de {1}",
    }},
    {Msg::part_audio, {
        "{0} Audiospuren statt {1}",
        "{0} audio tracks instead of {1}",
        "{0} pistas de audio en lugar de {1}",
        "{0} pistes audio au lieu de {1}",
        "{0} tracce audio invece di {1}",
        "{0} faixas de áudio em vez de {1}",
    }},
    {Msg::recording_truncated, {
        "WARN: Die Aufnahme gibt {0} s an, lesbar sind nur {1} s; die Datei ist wohl abgeschnitten.",
        "WARN: the recording states {0} s but only {1} s can be read; the file is probably truncated.",
        "WARN: la grabación indica {0} s pero solo se pueden leer {1} s; el archivo parece estar cortado.",
        "WARN: l'enregistrement annonce {0} s mais seules {1} s sont lisibles ; le fichier est sans doute tronqué.",
        "WARN: la registrazione dichiara {0} s ma se ne leggono solo {1} s; il file è probabilmente troncato.",
        "WARN: a gravação indica {0} s mas só {1} s podem ser lidos; o ficheiro está provavelmente cortado.",
    }},
    {Msg::analysis_no_frames, {
        "ffmpeg hat kein einziges Bild von {0} geliefert und trotzdem Erfolg gemeldet; ohne Bilder gibt es keine Analyse.",
        "ffmpeg delivered not a single frame of {0} yet reported success; without frames there is no analysis.",
        "ffmpeg no entregó ni un solo fotograma de {0} y aun así indicó éxito; sin fotogramas no hay análisis.",
        "ffmpeg n'a livré aucune image de {0} et a pourtant signalé un succès ; sans images, pas d'analyse.",
        "ffmpeg non ha fornito nemmeno un fotogramma di {0} eppure ha segnalato successo; senza fotogrammi non c'è analisi.",
        "O ffmpeg não entregou nenhuma imagem de {0} e ainda assim indicou sucesso; sem imagens não há análise.",
    }},
    {Msg::analysis_frames_missing, {
        "ffmpeg hat von {0} nur {1} s geliefert und Erfolg gemeldet, die Videospur enthält aber {2} s; die Analyse wäre unvollständig und wird verworfen.",
        "ffmpeg delivered only {1} s of {0} and reported success, but its video track holds {2} s; the analysis would be incomplete and is discarded.",
        "ffmpeg solo entregó {1} s de {0} e indicó éxito, pero su pista de vídeo contiene {2} s; el análisis quedaría incompleto y se descarta.",
        "ffmpeg n'a livré que {1} s de {0} en signalant un succès, mais sa piste vidéo contient {2} s ; l'analyse serait incomplète et est écartée.",
        "ffmpeg ha fornito solo {1} s di {0} segnalando successo, ma la sua traccia video contiene {2} s; l'analisi sarebbe incompleta e viene scartata.",
        "O ffmpeg entregou apenas {1} s de {0} e indicou sucesso, mas a sua faixa de vídeo contém {2} s; a análise ficaria incompleta e é descartada.",
    }},
    {Msg::delivery_completed, {
        "Eine unterbrochene Lieferung nach {0} wurde abgeschlossen: dort liegen jetzt die neuen Ergebnisse vollständig.",
        "An interrupted delivery into {0} was completed: the new results now lie there in full.",
        "Se completó una entrega interrumpida en {0}: los nuevos resultados están ahí completos.",
        "Une livraison interrompue dans {0} a été achevée : les nouveaux résultats y sont au complet.",
        "Una consegna interrotta in {0} è stata completata: i nuovi risultati ora sono lì per intero.",
        "Uma entrega interrompida em {0} foi concluída: os novos resultados estão lá completos.",
    }},
    {Msg::delivery_rolled_back, {
        "Eine unterbrochene Lieferung nach {0} ließ sich nicht abschließen; ihre unfertigen Dateien wurden entfernt.",
        "An interrupted delivery into {0} could not be completed; its unfinished files were removed.",
        "No se pudo completar una entrega interrumpida en {0}; se eliminaron sus archivos sin terminar.",
        "Une livraison interrompue dans {0} n'a pas pu être achevée ; ses fichiers inachevés ont été supprimés.",
        "Non è stato possibile completare una consegna interrotta in {0}; i suoi file incompleti sono stati rimossi.",
        "Não foi possível concluir uma entrega interrompida em {0}; os seus ficheiros inacabados foram removidos.",
    }},
    {Msg::parts_out_of_order, {
        "{0} kann in dieser Sitzung nicht auf {1} folgen: an ihrer Nahtstelle bei {2} ändert sich der Spielstand ohne ein Tor und ohne neues Spiel dazwischen. Die Teile sind vertauscht oder einer fehlt; bitte in der Reihenfolge der Aufnahme angeben. Nichts wurde geschnitten.",
        "{0} cannot follow {1} in this session: at their join at {2} the score changes with no goal and no new match between. The parts are out of order or one is missing; give them in the order they were recorded. Nothing was cut.",
        "{0} no puede seguir a {1} en esta sesión: en su unión en {2} el marcador cambia sin ningún gol ni partido nuevo entre medias. Las partes están desordenadas o falta una; indícalas en el orden en que se grabaron. No se cortó nada.",
        "{0} ne peut pas suivre {1} dans cette session : à leur jonction à {2}, le score change sans aucun but ni nouveau match entre les deux. Les parties sont dans le désordre ou l'une manque ; donnez-les dans l'ordre de l'enregistrement. Rien n'a été découpé.",
        "{0} non può seguire {1} in questa sessione: alla loro giunzione a {2} il punteggio cambia senza alcun gol né nuova partita in mezzo. Le parti sono in disordine o ne manca una; indicale nell'ordine di registrazione. Non è stato tagliato nulla.",
        "{0} não pode seguir {1} nesta sessão: na junção em {2} o marcador muda sem nenhum golo nem novo jogo pelo meio. As partes estão fora de ordem ou falta uma; indique-as pela ordem em que foram gravadas. Nada foi cortado.",
    }},
    {Msg::hwaccel_failed, {
        "WARN: Die Dekodierung von {0} auf der Grafikkarte ist fehlgeschlagen ({1}); die Aufnahme wird auf dem Prozessor dekodiert.",
        "WARN: decoding {0} on the graphics card failed ({1}); the recording is decoded on the processor instead.",
        "WARN: la decodificación de {0} en la tarjeta gráfica falló ({1}); la grabación se decodifica en el procesador.",
        "WARN: le décodage de {0} sur la carte graphique a échoué ({1}) ; l'enregistrement est décodé par le processeur.",
        "WARN: la decodifica di {0} sulla scheda grafica non è riuscita ({1}); la registrazione viene decodificata dal processore.",
        "WARN: a descodificação de {0} na placa gráfica falhou ({1}); a gravação é descodificada no processador.",
    }},
    {Msg::part_repeated, {
        "{0} und {1} sind dieselbe Aufnahme; eine Sitzung nimmt jede Datei nur einmal.",
        "{0} and {1} are the same recording; a session takes each file only once.",
        "{0} y {1} son la misma grabación; una sesión toma cada archivo una sola vez.",
        "{0} et {1} sont le même enregistrement ; une session ne prend chaque fichier qu'une fois.",
        "{0} e {1} sono la stessa registrazione; una sessione prende ogni file una sola volta.",
        "{0} e {1} são a mesma gravação; uma sessão usa cada ficheiro apenas uma vez.",
    }},
    {Msg::fade_shortened, {
        "WARN: Überblendung zwischen Clip {0} und {1} auf {2} s gekürzt, die Clips sind zu kurz für {3} s.",
        "WARN: crossfade between clips {0} and {1} shortened to {2} s, the clips are too short for {3} s.",
        "WARN: fundido entre los clips {0} y {1} acortado a {2} s, los clips son demasiado cortos para {3} s.",
        "WARN: fondu entre les clips {0} et {1} raccourci à {2} s, les clips sont trop courts pour {3} s.",
        "WARN: dissolvenza tra le clip {0} e {1} accorciata a {2} s, le clip sono troppo corte per {3} s.",
        "WARN: transição entre os clipes {0} e {1} encurtada para {2} s, os clipes são curtos demais para {3} s.",
    }},
    {Msg::no_cut_points, {
        "Die Clips lassen sich nicht für die Überblendung schneiden: {0}",
        "The clips cannot be cut for the crossfades: {0}",
        "Los clips no se pueden cortar para los fundidos: {0}",
        "Les clips ne peuvent pas être coupés pour les fondus : {0}",
        "Le clip non si possono tagliare per le dissolvenze: {0}",
        "Os clipes não podem ser cortados para as transições: {0}",
    }},
    {Msg::output_not_writable, {
        "Der Ausgabeordner {0} lässt sich nicht anlegen ({1}).",
        "The output folder {0} cannot be created ({1}).",
        "No se puede crear la carpeta de salida {0} ({1}).",
        "Le dossier de sortie {0} ne peut pas être créé ({1}).",
        "Impossibile creare la cartella di output {0} ({1}).",
        "Não é possível criar a pasta de saída {0} ({1}).",
    }},    {Msg::events_file_unreadable, {
        "Die Ereignisdatei {0} lässt sich nicht lesen.",
        "The events file {0} cannot be read.",
        "No se puede leer el archivo de eventos {0}.",
        "Le fichier d'événements {0} est illisible.",
        "Impossibile leggere il file degli eventi {0}.",
        "Não é possível ler o ficheiro de eventos {0}.",
    }},
    {Msg::events_file_syntax, {
        "{0}, Zeile {1}: kein gültiges JSON ({2}). Es wurde nichts geschnitten.",
        "{0}, line {1}: this is not valid JSON ({2}). Nothing was cut.",
        "{0}, línea {1}: no es un JSON válido ({2}). No se ha cortado nada.",
        "{0}, ligne {1} : ce n'est pas du JSON valide ({2}). Rien n'a été coupé.",
        "{0}, riga {1}: non è un JSON valido ({2}). Non è stato tagliato nulla.",
        "{0}, linha {1}: não é um JSON válido ({2}). Nada foi cortado.",
    }},
    {Msg::events_file_fault, {
        "{0}, Zeile {1}: {2} Es wurde nichts geschnitten.",
        "{0}, line {1}: {2} Nothing was cut.",
        "{0}, línea {1}: {2} No se ha cortado nada.",
        "{0}, ligne {1} : {2} Rien n'a été coupé.",
        "{0}, riga {1}: {2} Non è stato tagliato nulla.",
        "{0}, linha {1}: {2} Nada foi cortado.",
    }},
    {Msg::events_no_goals, {
        "Die Datei braucht ein Objekt mit einer Liste \"goals\".",
        "The file needs an object with a \"goals\" list.",
        "El archivo necesita un objeto con una lista \"goals\".",
        "Le fichier doit être un objet avec une liste \"goals\".",
        "Il file deve essere un oggetto con un elenco \"goals\".",
        "O ficheiro precisa de um objeto com uma lista \"goals\".",
    }},
    {Msg::events_goal_time, {
        "Ein Tor braucht eine Zeit \"t\" in Sekunden, nicht negativ.",
        "A goal needs a time \"t\" in seconds, not negative.",
        "Un gol necesita un tiempo \"t\" en segundos, no negativo.",
        "Un but doit avoir un temps \"t\" en secondes, non négatif.",
        "Un gol richiede un tempo \"t\" in secondi, non negativo.",
        "Um golo precisa de um tempo \"t\" em segundos, não negativo.",
    }},
    {Msg::events_goal_team, {
        "Das \"team\" eines Tors muss \"MY\" oder \"OPP\" sein.",
        "A goal's \"team\" must be \"MY\" or \"OPP\".",
        "El \"team\" de un gol debe ser \"MY\" u \"OPP\".",
        "Le \"team\" d'un but doit être \"MY\" ou \"OPP\".",
        "Il \"team\" di un gol deve essere \"MY\" o \"OPP\".",
        "A \"team\" de um golo tem de ser \"MY\" ou \"OPP\".",
    }},
    {Msg::events_goal_side, {
        "\"side\" muss \"oben\" oder \"unten\" sein.",
        "\"side\" must be \"oben\" or \"unten\".",
        "\"side\" debe ser \"oben\" o \"unten\".",
        "\"side\" doit être \"oben\" ou \"unten\".",
        "\"side\" deve essere \"oben\" o \"unten\".",
        "\"side\" tem de ser \"oben\" ou \"unten\".",
    }},
    {Msg::events_goal_match, {
        "\"match\" muss eine ganze Zahl ab 1 sein.",
        "\"match\" must be a whole number from 1.",
        "\"match\" debe ser un número entero desde 1.",
        "\"match\" doit être un nombre entier à partir de 1.",
        "\"match\" deve essere un numero intero da 1.",
        "\"match\" tem de ser um número inteiro a partir de 1.",
    }},
    {Msg::events_goal_score, {
        "\"before\" und \"after\" müssen Paare ganzer Zahlen sein.",
        "\"before\" and \"after\" must be pairs of whole numbers.",
        "\"before\" y \"after\" deben ser pares de números enteros.",
        "\"before\" et \"after\" doivent être des paires de nombres entiers.",
        "\"before\" e \"after\" devono essere coppie di numeri interi.",
        "\"before\" e \"after\" têm de ser pares de números inteiros.",
    }},
    {Msg::events_goal_trim, {
        "\"pre\" und \"post\" müssen Sekunden von 0 bis {0} sein.",
        "\"pre\" and \"post\" must be seconds from 0 to {0}.",
        "\"pre\" y \"post\" deben ser segundos de 0 a {0}.",
        "\"pre\" et \"post\" doivent être des secondes de 0 à {0}.",
        "\"pre\" e \"post\" devono essere secondi da 0 a {0}.",
        "\"pre\" e \"post\" têm de ser segundos de 0 a {0}.",
    }},
    {Msg::events_goal_cut, {
        "\"cut\" muss true oder false sein.",
        "\"cut\" must be true or false.",
        "\"cut\" debe ser true o false.",
        "\"cut\" doit être true ou false.",
        "\"cut\" deve essere true o false.",
        "\"cut\" tem de ser true ou false.",
    }},
    {Msg::events_event_fields, {
        "Ein Ereignis braucht eine Zeit \"t\" (Sekunden, nicht negativ) und einen \"type\".",
        "An event needs a time \"t\" (seconds, not negative) and a \"type\".",
        "Un evento necesita un tiempo \"t\" (segundos, no negativo) y un \"type\".",
        "Un événement doit avoir un temps \"t\" (secondes, non négatif) et un \"type\".",
        "Un evento richiede un tempo \"t\" (secondi, non negativo) e un \"type\".",
        "Um evento precisa de um tempo \"t\" (segundos, não negativo) e de um \"type\".",
    }},
    {Msg::events_payload, {
        "Ein \"payload\" enthält nur ganze Zahlen, Texte oder true/false.",
        "A \"payload\" holds only whole numbers, texts or true/false.",
        "Un \"payload\" solo contiene números enteros, textos o true/false.",
        "Un \"payload\" ne contient que des nombres entiers, des textes ou true/false.",
        "Un \"payload\" contiene solo numeri interi, testi o true/false.",
        "Um \"payload\" só contém números inteiros, textos ou true/false.",
    }},
    {Msg::cannot_write, {
        "{0} lässt sich nicht schreiben: {1}",
        "Cannot write {0}: {1}",
        "No se puede escribir {0}: {1}",
        "Impossible d'écrire {0} : {1}",
        "Impossibile scrivere {0}: {1}",
        "Não é possível escrever {0}: {1}",
    }},
    {Msg::no_program, {
        "Ein Prozess ohne Programm lässt sich nicht starten.",
        "Cannot start a process without a program.",
        "No se puede iniciar un proceso sin programa.",
        "Impossible de démarrer un processus sans programme.",
        "Impossibile avviare un processo senza programma.",
        "Não é possível iniciar um processo sem programa.",
    }},
    {Msg::cannot_start, {
        "{0} lässt sich nicht starten: {1}",
        "Cannot start {0}: {1}",
        "No se puede iniciar {0}: {1}",
        "Impossible de démarrer {0} : {1}",
        "Impossibile avviare {0}: {1}",
        "Não é possível iniciar {0}: {1}",
    }},
    {Msg::duration_unreadable, {
        "ffprobe nennt keine lesbare Dauer für {0}: '{1}'",
        "ffprobe gives no readable duration for {0}: '{1}'",
        "ffprobe no da una duración legible para {0}: '{1}'",
        "ffprobe ne donne pas de durée lisible pour {0} : '{1}'",
        "ffprobe non fornisce una durata leggibile per {0}: '{1}'",
        "O ffprobe não indica uma duração legível para {0}: '{1}'",
    }},
    {Msg::process_failed, {
        "Befehl '{0}' endete mit dem Status {1}.",
        "Command '{0}' returned non-zero exit status {1}.",
        "La orden '{0}' terminó con el estado {1}.",
        "La commande '{0}' s'est terminée avec le statut {1}.",
        "Il comando '{0}' è terminato con lo stato {1}.",
        "O comando '{0}' terminou com o estado {1}.",
    }},
    {Msg::process_crashed, {
        "{0} ist abgestürzt (Signal {1}); der Befehl war '{2}'.",
        "{0} crashed (signal {1}); the command was '{2}'.",
        "{0} se cerró de forma inesperada (señal {1}); la orden era '{2}'.",
        "{0} a planté (signal {1}) ; la commande était '{2}'.",
        "{0} si è chiuso in modo anomalo (segnale {1}); il comando era '{2}'.",
        "{0} terminou de forma inesperada (sinal {1}); o comando era '{2}'.",
    }},
    {Msg::events_other_recording, {
        "Die Ereignisdatei gehört zur Aufnahme {0}, nicht zu {1}: {2} Ihre Tore lägen an Stellen, an denen diese Aufnahme keine hat. Die Ereignisdatei dieser Aufnahme angeben, oder --events-any-recording, um sie trotzdem zu nehmen.",
        "The events file belongs to the recording {0}, not to {1}: {2} Its goals would lie where this recording has none. Give the events file of this recording, or --events-any-recording to take it all the same.",
        "El archivo de eventos pertenece a la grabación {0}, no a {1}: {2} Sus goles estarían donde esta grabación no tiene ninguno. Indica el archivo de eventos de esta grabación, o --events-any-recording para usarlo de todos modos.",
        "Le fichier d'événements appartient à l'enregistrement {0}, pas à {1} : {2} Ses buts tomberaient là où cet enregistrement n'en a pas. Donnez le fichier d'événements de cet enregistrement, ou --events-any-recording pour le prendre malgré tout.",
        "Il file degli eventi appartiene alla registrazione {0}, non a {1}: {2} I suoi gol cadrebbero dove questa registrazione non ne ha. Indica il file degli eventi di questa registrazione, oppure --events-any-recording per usarlo comunque.",
        "O ficheiro de eventos pertence à gravação {0}, não a {1}: {2} Os seus golos ficariam onde esta gravação não tem nenhum. Indique o ficheiro de eventos desta gravação, ou --events-any-recording para o usar mesmo assim.",
    }},
    {Msg::events_other_files, {
        "sie hat {0} Dateien, diese {1}.",
        "it has {0} files, this one {1}.",
        "tiene {0} archivos, esta {1}.",
        "il a {0} fichiers, celui-ci {1}.",
        "ha {0} file, questa {1}.",
        "tem {0} ficheiros, esta {1}.",
    }},
    {Msg::events_other_content, {
        "{0} hat einen anderen Inhalt.",
        "{0} has other content.",
        "{0} tiene otro contenido.",
        "{0} a un autre contenu.",
        "{0} ha un altro contenuto.",
        "{0} tem outro conteúdo.",
    }},
    {Msg::events_other_name, {
        "ihre Datei heißt {0}, diese {1}.",
        "its file is called {0}, this one {1}.",
        "su archivo se llama {0}, este {1}.",
        "son fichier s'appelle {0}, celui-ci {1}.",
        "il suo file si chiama {0}, questo {1}.",
        "o seu ficheiro chama-se {0}, este {1}.",
    }},
    {Msg::events_other_length, {
        "{0} dauert dort {1} s, hier {2} s.",
        "{0} lasts {1} s there, {2} s here.",
        "{0} dura allí {1} s, aquí {2} s.",
        "{0} y dure {1} s, ici {2} s.",
        "{0} lì dura {1} s, qui {2} s.",
        "{0} dura lá {1} s, aqui {2} s.",
    }},
    {Msg::too_many_goals, {
        "{0} Tore zu schneiden: mehr als die {1}, die ein Auftrag schneidet. Weniger Tore wählen (Ereignisdatei, Torauswahl) und erneut starten.",
        "{0} goals to cut: more than the {1} that one job cuts. Choose fewer goals (the events file, which goals) and start again.",
        "{0} goles que cortar: más que los {1} que corta un trabajo. Elige menos goles (el archivo de eventos, qué goles) y empieza de nuevo.",
        "{0} buts à découper : plus que les {1} qu'une tâche découpe. Choisissez moins de buts (le fichier d'événements, quels buts) et recommencez.",
        "{0} gol da tagliare: più dei {1} che un lavoro taglia. Scegli meno gol (il file degli eventi, quali gol) e riparti.",
        "{0} golos para cortar: mais do que os {1} que um trabalho corta. Escolha menos golos (o ficheiro de eventos, que golos) e comece de novo.",
    }},
    {Msg::goal_not_cut, {
        "Das Tor bei {0} (Spiel {1}) wurde nicht geschnitten: {2}",
        "The goal at {0} (match {1}) was not cut: {2}",
        "El gol en {0} (partido {1}) no se cortó: {2}",
        "Le but à {0} (match {1}) n'a pas été découpé : {2}",
        "Il gol a {0} (partita {1}) non è stato tagliato: {2}",
        "O golo em {0} (jogo {1}) não foi cortado: {2}",
    }},
    {Msg::goal_not_cut_past_end, {
        "es liegt hinter dem Ende der Aufnahme ({0}).",
        "it lies after the end of the recording ({0}).",
        "está después del final de la grabación ({0}).",
        "il se situe après la fin de l'enregistrement ({0}).",
        "è dopo la fine della registrazione ({0}).",
        "fica depois do fim da gravação ({0}).",
    }},
    {Msg::goal_not_cut_outside_match, {
        "sein Clip liegt außerhalb seines Spiels (Anstoß {0} bis Abpfiff {1}).",
        "its clip lies outside its match (kick-off {0} to full time {1}).",
        "su clip queda fuera de su partido (saque inicial {0} a final {1}).",
        "son clip se situe hors de son match (coup d'envoi {0} à fin du match {1}).",
        "la sua clip cade fuori dalla sua partita (calcio d'inizio {0} a fine partita {1}).",
        "o seu clipe fica fora do seu jogo (pontapé de saída {0} ao apito final {1}).",
    }},
    {Msg::goal_not_cut_no_clip, {
        "sein Clip hätte keine Länge.",
        "its clip would have no length.",
        "su clip no tendría duración.",
        "son clip n'aurait aucune durée.",
        "la sua clip non avrebbe durata.",
        "o seu clipe não teria duração.",
    }},
    {Msg::goal_not_cut_empty_clip, {
        "sein Clip war leer (unter 1 KB).",
        "its clip came out empty (under 1 KB).",
        "su clip salió vacío (menos de 1 KB).",
        "son clip est sorti vide (moins de 1 Ko).",
        "la sua clip è risultata vuota (meno di 1 KB).",
        "o seu clipe saiu vazio (menos de 1 KB).",
    }},
    {Msg::goal_past_end, {
        "WARN: das Tor bei {0} liegt hinter dem Ende der Aufnahme ({1}) und wird nicht geschnitten.",
        "WARN: the goal at {0} lies after the end of the recording ({1}) and is not cut.",
        "WARN: el gol en {0} está después del final de la grabación ({1}) y no se corta.",
        "WARN: le but à {0} se situe après la fin de l'enregistrement ({1}) et n'est pas découpé.",
        "WARN: il gol a {0} è dopo la fine della registrazione ({1}) e non viene tagliato.",
        "WARN: o golo em {0} fica depois do fim da gravação ({1}) e não é cortado.",
    }},
    {Msg::output_line_break, {
        "Ein Ausgabeordner mit Zeilenumbruch im Namen geht nicht: die gelieferten Dateien werden Zeile für Zeile genannt. Bitte einen anderen Ordner wählen: {0}",
        "An output folder with a line break in its name cannot be used: the delivered files are listed one per line. Please choose another folder: {0}",
        "No se puede usar una carpeta de salida con un salto de línea en el nombre: los archivos entregados se listan uno por línea. Elige otra carpeta: {0}",
        "Un dossier de sortie dont le nom contient un saut de ligne ne peut pas servir : les fichiers livrés sont listés un par ligne. Choisissez un autre dossier : {0}",
        "Non si può usare una cartella di uscita con un a capo nel nome: i file consegnati sono elencati uno per riga. Scegli un'altra cartella: {0}",
        "Não é possível usar uma pasta de saída com uma quebra de linha no nome: os ficheiros entregues são listados um por linha. Escolha outra pasta: {0}",
    }},
    {Msg::output_cannot_write, {
        "In den Ausgabeordner {0} lässt sich nichts schreiben ({1}).",
        "Nothing can be written into the output folder {0} ({1}).",
        "No se puede escribir nada en la carpeta de salida {0} ({1}).",
        "Rien ne peut être écrit dans le dossier de sortie {0} ({1}).",
        "Non si può scrivere nulla nella cartella di uscita {0} ({1}).",
        "Não é possível escrever nada na pasta de saída {0} ({1}).",
    }},
    {Msg::output_cut_short, {
        "Befehl '{0}' hat mitten in einem Bild aufgehört ({1} von {2} Bytes): die Aufnahme wurde nicht bis zum Ende gelesen.",
        "Command '{0}' stopped in the middle of a frame ({1} of {2} bytes): the recording was not read to its end.",
        "La orden '{0}' se detuvo en medio de un fotograma ({1} de {2} bytes): la grabación no se leyó hasta el final.",
        "La commande '{0}' s'est arrêtée au milieu d'une image ({1} sur {2} octets) : l'enregistrement n'a pas été lu jusqu'au bout.",
        "Il comando '{0}' si è fermato a metà di un fotogramma ({1} di {2} byte): la registrazione non è stata letta fino alla fine.",
        "O comando '{0}' parou a meio de um fotograma ({1} de {2} bytes): a gravação não foi lida até ao fim.",
    }},
    {Msg::process_stalled, {
        "Befehl '{0}' hat {1} s lang nichts ausgegeben und wurde gestoppt.",
        "Command '{0}' wrote nothing for {1} s and was stopped.",
        "La orden '{0}' no escribió nada durante {1} s y se detuvo.",
        "La commande '{0}' n'a rien écrit pendant {1} s et a été arrêtée.",
        "Il comando '{0}' non ha scritto nulla per {1} s ed è stato fermato.",
        "O comando '{0}' não escreveu nada durante {1} s e foi parado.",
    }},
    {Msg::process_too_long, {
        "Befehl '{0}' war nach {1} s nicht fertig und wurde gestoppt.",
        "Command '{0}' did not finish within {1} s and was stopped.",
        "La orden '{0}' no terminó en {1} s y se detuvo.",
        "La commande '{0}' n'a pas fini en {1} s et a été arrêtée.",
        "Il comando '{0}' non è terminato entro {1} s ed è stato fermato.",
        "O comando '{0}' não terminou em {1} s e foi parado.",
    }},
    {Msg::newline_in_file_name, {
        "Dateiname mit Zeilenumbruch kann nicht zusammengefügt werden: {0}",
        "A file name with a line break cannot be joined: {0}",
        "Un nombre de archivo con salto de línea no se puede unir: {0}",
        "Un nom de fichier contenant un saut de ligne ne peut pas être assemblé : {0}",
        "Un nome di file con un a capo non si può unire: {0}",
        "Um nome de ficheiro com quebra de linha não pode ser juntado: {0}",
    }},
    {Msg::join_incomplete, {
        "Zusammenfügen unvollständig, eine Datei ließ sich nicht öffnen:\n{0}\nBefehl: {1}",
        "The join is incomplete, a file could not be opened:\n{0}\nCommand: {1}",
        "La unión está incompleta, no se pudo abrir un archivo:\n{0}\nOrden: {1}",
        "L'assemblage est incomplet, un fichier n'a pas pu être ouvert :\n{0}\nCommande : {1}",
        "L'unione è incompleta, un file non si è potuto aprire:\n{0}\nComando: {1}",
        "A junção está incompleta, um ficheiro não pôde ser aberto:\n{0}\nComando: {1}",
    }},
    {Msg::stage_checking_recording, {"Aufnahme wird geprüft", "Checking the recording", "Comprobando la grabación", "Vérification de l'enregistrement", "Controllo della registrazione", "A verificar a gravação"}},
    {Msg::stage_reading_score_display, {"Spielstandanzeige wird gelesen", "Reading the score display", "Leyendo el marcador", "Lecture du tableau des scores", "Lettura del punteggio", "A ler o marcador"}},
    {Msg::stage_cutting_display_change, {"Anzeigewechsel {0} von {1} wird geschnitten", "Cutting display change {0} of {1}", "Cortando cambio del marcador {0} de {1}", "Découpe du changement d'affichage {0} sur {1}", "Taglio del cambio del punteggio {0} di {1}", "A cortar mudança do marcador {0} de {1}"}},
    {Msg::stage_cutting_goal, {"Tor {0} von {1} wird geschnitten", "Cutting goal {0} of {1}", "Cortando gol {0} de {1}", "Découpe du but {0} sur {1}", "Taglio del gol {0} di {1}", "A cortar golo {0} de {1}"}},
    {Msg::stage_joining_match_highlights, {"Highlights von Spiel {0} werden zusammengefügt", "Joining the highlights of match {0}", "Uniendo los resúmenes del partido {0}", "Assemblage des temps forts du match {0}", "Unione degli highlights della partita {0}", "A juntar os destaques do jogo {0}"}},
    {Msg::stage_joining_highlights, {"Highlights werden zusammengefügt", "Joining the highlights", "Uniendo los resúmenes", "Assemblage des temps forts", "Unione degli highlights", "A juntar os destaques"}},
    {Msg::stage_adding_intro, {"Intro wird vorangestellt", "Adding the intro", "Añadiendo la introducción", "Ajout de l'intro", "Aggiunta dell'intro", "A adicionar a introdução"}},
    {Msg::stage_preparing_intro, {"Intro wird vorbereitet", "Preparing the intro", "Preparando la introducción", "Préparation de l'intro", "Preparazione dell'intro", "A preparar a introdução"}},
    {Msg::stage_cutting_match, {"Spiel {0} wird geschnitten", "Cutting match {0}", "Cortando el partido {0}", "Découpe du match {0}", "Taglio della partita {0}", "A cortar o jogo {0}"}},
    {Msg::stage_joining_matches, {"Spiele werden zusammengefügt", "Joining the matches", "Uniendo los partidos", "Assemblage des matchs", "Unione delle partite", "A juntar os jogos"}},
    {Msg::stage_delivering, {"Dateien werden abgelegt", "Delivering the files", "Entregando los archivos", "Livraison des fichiers", "Consegna dei file", "A entregar os ficheiros"}},
    {Msg::time_left, {"noch {0}", "{0} left", "quedan {0}", "encore {0}", "mancano {0}", "faltam {0}"}},
    {Msg::chapter_goal, {
        "Tor {0} – {1} – Spiel {2}",
        "Goal {0} – {1} – Match {2}",
        "Gol {0} – {1} – Partido {2}",
        "But {0} – {1} – Match {2}",
        "Gol {0} – {1} – Partita {2}",
        "Golo {0} – {1} – Jogo {2}",
    }},
    {Msg::chapter_intro, {
        "Intro",
        "Intro",
        "Intro",
        "Intro",
        "Intro",
        "Intro",
    }},
    {Msg::goals_from_file, {
        "Tore aus {0}: {1}, ohne Analyse.",
        "Goals from {0}: {1}, without analysis.",
        "Goles de {0}: {1}, sin análisis.",
        "Buts de {0} : {1}, sans analyse.",
        "Gol da {0}: {1}, senza analisi.",
        "Golos de {0}: {1}, sem análise.",
    }},
    {Msg::picture_display_shown, {"Spielstandanzeige sichtbar", "Score display shown", "Marcador visible", "Tableau des scores affiché", "Punteggio visibile", "Marcador visível"}},
    {Msg::picture_matches, {"Spiele und Halbzeiten", "Matches and halves", "Partidos y tiempos", "Matchs et mi-temps", "Partite e tempi", "Jogos e partes"}},
    {Msg::picture_my_goals, {"Tore deines Teams", "Your team's goals", "Goles de tu equipo", "Buts de votre équipe", "Gol della tua squadra", "Golos da sua equipa"}},
    {Msg::picture_other_goals, {"Tore des Gegners", "The other team's goals", "Goles del rival", "Buts de l'adversaire", "Gol dell'avversario", "Golos do adversário"}},
    {Msg::cannot_read, {
        "{0} lässt sich nicht lesen.",
        "Cannot read {0}.",
        "No se puede leer {0}.",
        "Impossible de lire {0}.",
        "Impossibile leggere {0}.",
        "Não é possível ler {0}.",
    }},
    {Msg::file_too_big, {
        "{0} ist größer als {1} MiB, weit mehr als eine solche Datei enthält; sie wird nicht gelesen.",
        "{0} is larger than {1} MiB, far more than such a file holds; it is not read.",
        "{0} ocupa más de {1} MiB, mucho más de lo que contiene un archivo así; no se lee.",
        "{0} dépasse {1} Mio, bien plus que ce que contient un tel fichier ; il n'est pas lu.",
        "{0} supera {1} MiB, molto più di quanto contenga un file del genere; non viene letto.",
        "{0} tem mais de {1} MiB, muito mais do que um ficheiro assim contém; não é lido.",
    }},
    {Msg::analysis_reused, {
        "Analyse von {0} wiederverwendet (gleiche Aufnahme, gleiche Analyse-Einstellungen): {1} Tore.",
        "Reused the analysis of {0} (same recording, same analysis settings): {1} goals.",
        "Se reutiliza el análisis de {0} (misma grabación, mismos ajustes de análisis): {1} goles.",
        "Analyse de {0} réutilisée (même enregistrement, mêmes réglages d'analyse) : {1} buts.",
        "Riutilizzata l'analisi di {0} (stessa registrazione, stesse impostazioni di analisi): {1} gol.",
        "Reutilizada a análise de {0} (mesma gravação, mesmas definições de análise): {1} golos.",
    }},
    {Msg::cli_about, {
        "Velmora: findet die Tore in einer aufgezeichneten Sitzung eines Fußball-Videospiels und fügt sie zu highlights.mp4 zusammen.",
        "Velmora: finds the goals in a recorded football gaming session and joins them into highlights.mp4.",
        "Velmora: encuentra los goles en una sesión grabada de un videojuego de fútbol y los une en highlights.mp4.",
        "Velmora : trouve les buts d'une session enregistrée d'un jeu vidéo de football et les assemble dans highlights.mp4.",
        "Velmora: trova i gol in una sessione registrata di un videogioco di calcio e li unisce in highlights.mp4.",
        "Velmora: encontra os golos numa sessão gravada de um videojogo de futebol e junta-os em highlights.mp4.",
    }},
    {Msg::cli_help, {"Diese Hilfe zeigen und beenden", "Print this help message and exit", "Mostrar esta ayuda y salir", "Afficher cette aide et quitter", "Mostrare questo aiuto e uscire", "Mostrar esta ajuda e sair"}},
    {Msg::cli_version, {"Die Version des Programms zeigen und beenden", "Display program version information and exit", "Mostrar la versión del programa y salir", "Afficher la version du programme et quitter", "Mostrare la versione del programma e uscire", "Mostrar a versão do programa e sair"}},
    {Msg::cli_recording, {
        "Die Aufnahme der Sitzung (MP4, MKV, MOV, FLV, TS, M4V); mehrere Dateien einer Sitzung werden, in ihrer Reihenfolge, als eine Aufnahme analysiert",
        "The session recording (MP4, MKV, MOV, FLV, TS, M4V); several files of one session, in order, are analysed as one recording",
        "La grabación de la sesión (MP4, MKV, MOV, FLV, TS, M4V); varios archivos de una sesión, en orden, se analizan como una sola grabación",
        "L'enregistrement de la session (MP4, MKV, MOV, FLV, TS, M4V) ; plusieurs fichiers d'une même session, dans l'ordre, sont analysés comme un seul enregistrement",
        "La registrazione della sessione (MP4, MKV, MOV, FLV, TS, M4V); più file di una sessione, in ordine, vengono analizzati come una sola registrazione",
        "A gravação da sessão (MP4, MKV, MOV, FLV, TS, M4V); vários ficheiros de uma sessão, por ordem, são analisados como uma só gravação",
    }},
    {Msg::cli_output, {
        "Ausgabeordner für highlights.mp4 (wird angelegt, wenn er fehlt)",
        "Output folder for highlights.mp4 (created if missing)",
        "Carpeta de salida para highlights.mp4 (se crea si no existe)",
        "Dossier de sortie de highlights.mp4 (créé s'il n'existe pas)",
        "Cartella di output per highlights.mp4 (creata se manca)",
        "Pasta de saída para highlights.mp4 (criada se não existir)",
    }},
    {Msg::cli_goals, {
        "Welche Tore geschnitten werden: home (das eigene Team in der oberen HUD-Zeile), away (untere Zeile) oder all (obere Zeile, die Tore beider Teams); die Tore beider Teams werden immer gefunden und im Spielstand gezählt",
        "Which goals are cut: home (your team in the upper HUD row), away (lower row) or all (upper row, both teams' goals); both teams' goals are always found and counted in the scores",
        "Qué goles se cortan: home (tu equipo en la fila superior del HUD), away (fila inferior) o all (fila superior, los goles de ambos equipos); los goles de ambos equipos siempre se encuentran y se cuentan en el marcador",
        "Quels buts sont découpés : home (votre équipe sur la ligne du haut du HUD), away (ligne du bas) ou all (ligne du haut, les buts des deux équipes) ; les buts des deux équipes sont toujours trouvés et comptés dans le score",
        "Quali gol vengono tagliati: home (la tua squadra nella riga superiore dell'HUD), away (riga inferiore) o all (riga superiore, i gol di entrambe le squadre); i gol di entrambe le squadre vengono sempre trovati e contati nel punteggio",
        "Que golos são cortados: home (a sua equipa na linha de cima do HUD), away (linha de baixo) ou all (linha de cima, os golos das duas equipas); os golos das duas equipas são sempre encontrados e contados no resultado",
    }},
    {Msg::cli_pre, {"Sekunden eines Clips vor seinem Tor", "Seconds of a clip before its goal", "Segundos de un clip antes de su gol", "Secondes d'un clip avant son but", "Secondi di una clip prima del suo gol", "Segundos de um clipe antes do seu golo"}},
    {Msg::cli_post, {"Sekunden eines Clips nach seinem Tor", "Seconds of a clip after its goal", "Segundos de un clip después de su gol", "Secondes d'un clip après son but", "Secondi di una clip dopo il suo gol", "Segundos de um clipe depois do seu golo"}},
    {Msg::cli_fade, {"Länge der Überblendung zwischen den Clips in Sekunden", "Crossfade length between clips in seconds", "Duración del fundido entre clips en segundos", "Durée du fondu entre les clips, en secondes", "Durata della dissolvenza tra le clip in secondi", "Duração da transição entre clipes em segundos"}},
    {Msg::cli_audio, {
        "Ton: eine Spurnummer (1, 2, ...), eine Mischung \"1+2\" oder \"1+2+3\" oder ein Kürzel wie mix_all",
        "Audio: a track number (1, 2, ...), a mix \"1+2\" or \"1+2+3\", or a token such as mix_all",
        "Audio: un número de pista (1, 2, ...), una mezcla \"1+2\" o \"1+2+3\", o un código como mix_all",
        "Audio : un numéro de piste (1, 2, ...), un mixage \"1+2\" ou \"1+2+3\", ou un code comme mix_all",
        "Audio: un numero di traccia (1, 2, ...), un mix \"1+2\" o \"1+2+3\", o un codice come mix_all",
        "Áudio: um número de faixa (1, 2, ...), uma mistura \"1+2\" ou \"1+2+3\", ou um código como mix_all",
    }},
    {Msg::cli_intro, {"Intro-Video, das vor die Highlights gesetzt wird", "Intro video to put in front of the highlights", "Vídeo de introducción que se pone delante de los resúmenes", "Vidéo d'intro à placer avant les temps forts", "Video intro da mettere prima degli highlights", "Vídeo de introdução a colocar antes dos destaques"}},
    {Msg::cli_match_cuts, {"Auch Highlights je Spiel erstellen und jedes ganze Spiel schneiden", "Also make highlights per match and cut every whole match", "Crear también resúmenes por partido y cortar cada partido completo", "Faire aussi des temps forts par match et découper chaque match entier", "Creare anche highlights per partita e tagliare ogni partita intera", "Fazer também destaques por jogo e cortar cada jogo inteiro"}},
    {Msg::cli_fps, {"Bildrate der Analyse", "Analysis frame rate", "Frecuencia de fotogramas del análisis", "Fréquence d'images de l'analyse", "Frequenza dei fotogrammi dell'analisi", "Taxa de fotogramas da análise"}},
    {Msg::cli_scale, {"Vergrößerung des HUD-Ausschnitts", "Enlargement of the HUD crop", "Ampliación del recorte del HUD", "Agrandissement du recadrage du HUD", "Ingrandimento del ritaglio dell'HUD", "Ampliação do recorte do HUD"}},
    {Msg::cli_confirm, {"Bilder in Folge, die eine Änderung des Spielstands bestätigen", "Frames in a row that confirm a score change", "Fotogramas seguidos que confirman un cambio en el marcador", "Images consécutives qui confirment un changement de score", "Fotogrammi consecutivi che confermano un cambio di punteggio", "Fotogramas seguidos que confirmam uma alteração no marcador"}},
    {Msg::cli_fast, {"Schnellere Analyse: dekodiert die Aufnahme mit weniger Sorgfalt fürs Bild", "Faster analysis: decodes the recording with less care for the picture", "Análisis más rápido: decodifica la grabación cuidando menos la imagen", "Analyse plus rapide : décode l'enregistrement avec moins de soin pour l'image", "Analisi più veloce: decodifica la registrazione con meno cura per l'immagine", "Análise mais rápida: descodifica a gravação com menos cuidado com a imagem"}},
    {Msg::cli_hwaccel, {
        "Dekodierung für die Analyse: auto (auf der Grafikkarte, wo ffmpeg eine findet, sonst auf dem Prozessor) oder none (immer auf dem Prozessor)",
        "Decoding for the analysis: auto (on the graphics card where ffmpeg finds one, else on the processor) or none (always on the processor)",
        "Decodificación para el análisis: auto (en la tarjeta gráfica si ffmpeg encuentra una, si no en el procesador) o none (siempre en el procesador)",
        "Décodage pour l'analyse : auto (sur la carte graphique quand ffmpeg en trouve une, sinon par le processeur) ou none (toujours par le processeur)",
        "Decodifica per l'analisi: auto (sulla scheda grafica se ffmpeg ne trova una, altrimenti sul processore) o none (sempre sul processore)",
        "Descodificação para a análise: auto (na placa gráfica quando o ffmpeg encontra uma, senão no processador) ou none (sempre no processador)",
    }},
    {Msg::cli_keep_work, {"Den Arbeitsordner mit allen Clips behalten und seinen Pfad ausgeben", "Keep the run folder with all clips and print its path", "Conservar la carpeta de trabajo con todos los clips y mostrar su ruta", "Conserver le dossier de travail avec tous les clips et afficher son chemin", "Conservare la cartella di lavoro con tutte le clip e mostrarne il percorso", "Manter a pasta de trabalho com todos os clipes e mostrar o seu caminho"}},
    {Msg::cli_events, {
        "Die Tore dieser events.json eines früheren Laufs (bearbeitet oder nicht) schneiden, statt die Aufnahme erneut zu analysieren",
        "Cut the goals of this events.json of an earlier run (edited or not) instead of analysing the recording again",
        "Cortar los goles de este events.json de una ejecución anterior (editado o no) en lugar de analizar de nuevo la grabación",
        "Découper les buts de ce events.json d'une exécution précédente (modifié ou non) au lieu d'analyser de nouveau l'enregistrement",
        "Tagliare i gol di questo events.json di un'esecuzione precedente (modificato o no) invece di analizzare di nuovo la registrazione",
        "Cortar os golos deste events.json de uma execução anterior (editado ou não) em vez de analisar de novo a gravação",
    }},
    {Msg::cli_events_any_recording, {
        "Die Ereignisdatei von --events auch nehmen, wenn sie zu einer anderen Aufnahme gehört (anderer Name, andere Länge, anderer Inhalt)",
        "Take the events file of --events also when it belongs to another recording (another name, length or content)",
        "Usar el archivo de eventos de --events también cuando pertenece a otra grabación (otro nombre, duración o contenido)",
        "Prendre le fichier d'événements de --events même s'il appartient à un autre enregistrement (autre nom, durée ou contenu)",
        "Usare il file degli eventi di --events anche quando appartiene a un'altra registrazione (altro nome, durata o contenuto)",
        "Usar o ficheiro de eventos de --events também quando pertence a outra gravação (outro nome, duração ou conteúdo)",
    }},
    {Msg::cli_see_help, {
        "Mit --help gibt es mehr dazu.",
        "Run with --help for more information.",
        "Ejecuta con --help para más información.",
        "Lancez avec --help pour en savoir plus.",
        "Esegui con --help per maggiori informazioni.",
        "Execute com --help para mais informações.",
    }},
    {Msg::output_empty, {
        "Kein Ausgabeordner: -o braucht einen Ordner.",
        "No output folder: -o needs a folder.",
        "Sin carpeta de salida: -o necesita una carpeta.",
        "Aucun dossier de sortie : -o a besoin d'un dossier.",
        "Nessuna cartella di uscita: -o richiede una cartella.",
        "Sem pasta de saída: -o precisa de uma pasta.",
    }},
    {Msg::events_excludes_analysis, {
        "{0} wirkt nicht mit --events: die Tore kommen aus der Ereignisdatei, analysiert wird nichts. {0} weglassen.",
        "{0} has no effect with --events: the goals come from the events file and nothing is analysed. Leave out {0}.",
        "{0} no tiene efecto con --events: los goles vienen del archivo de eventos y no se analiza nada. Quita {0}.",
        "{0} n'a aucun effet avec --events : les buts viennent du fichier d'événements et rien n'est analysé. Retirez {0}.",
        "{0} non ha effetto con --events: i gol vengono dal file degli eventi e non si analizza nulla. Togli {0}.",
        "{0} não tem efeito com --events: os golos vêm do ficheiro de eventos e nada é analisado. Retire {0}.",
    }},
    {Msg::cli_any_resolution, {"Nicht mehr nötig (bleibt für alte Skripte)", "No longer needed (kept for old scripts)", "Ya no hace falta (se mantiene para scripts antiguos)", "N'est plus nécessaire (conservé pour les anciens scripts)", "Non più necessario (mantenuto per i vecchi script)", "Já não é necessário (mantido para scripts antigos)"}},
    {Msg::recording_not_found, {
        "Eingabedatei nicht gefunden: {0}",
        "Recording not found: {0}",
        "No se encuentra la grabación: {0}",
        "Enregistrement introuvable : {0}",
        "Registrazione non trovata: {0}",
        "Gravação não encontrada: {0}",
    }},
    {Msg::nothing_delivered_no_goals, {
        "Keine Tore gefunden: nichts geliefert.",
        "No goals found: nothing delivered.",
        "No se encontraron goles: no se entregó nada.",
        "Aucun but trouvé : rien n'a été livré.",
        "Nessun gol trovato: nulla è stato consegnato.",
        "Nenhum golo encontrado: nada foi entregue.",
    }},
    {Msg::nothing_delivered_no_team_goals, {
        "Keine Tore des gewählten Teams gefunden (--goals): nichts geliefert.",
        "No goals of the chosen team found (--goals): nothing delivered.",
        "No se encontraron goles del equipo elegido (--goals): no se entregó nada.",
        "Aucun but de l'équipe choisie trouvé (--goals) : rien n'a été livré.",
        "Nessun gol della squadra scelta trovato (--goals): nulla è stato consegnato.",
        "Nenhum golo da equipa escolhida encontrado (--goals): nada foi entregue.",
    }},
    {Msg::nothing_delivered_none_cut, {
        "Alle Tore des gewählten Teams sind ohne Clip markiert (\"cut\": false): nichts geliefert.",
        "Every goal of the chosen team is marked to get no clip (\"cut\": false): nothing delivered.",
        "Todos los goles del equipo elegido están marcados sin clip (\"cut\": false): no se entregó nada.",
        "Tous les buts de l'équipe choisie sont marqués sans clip (\"cut\": false) : rien n'a été livré.",
        "Tutti i gol della squadra scelta sono segnati senza clip (\"cut\": false): nulla è stato consegnato.",
        "Todos os golos da equipa escolhida estão marcados sem clipe (\"cut\": false): nada foi entregue.",
    }},
    {Msg::nothing_delivered_no_clip, {
        "Kein Torclip ließ sich schneiden: nichts geliefert.",
        "No goal clip could be cut: nothing delivered.",
        "No se pudo cortar ningún clip de gol: no se entregó nada.",
        "Aucun clip de but n'a pu être découpé : rien n'a été livré.",
        "Non è stato possibile tagliare nessuna clip di gol: nulla è stato consegnato.",
        "Não foi possível cortar nenhum clipe de golo: nada foi entregue.",
    }},
    {Msg::follow_index_at_end, {
        "{0} ist ein einfaches MP4 (oder MOV): sein Inhaltsverzeichnis steht am Ende, daher lässt es sich erst lesen, wenn die Aufnahme beendet ist. Zum Mitlesen im Aufnahmeprogramm MKV, FLV, TS oder fragmentiertes MP4 wählen.",
        "{0} is a plain MP4 (or MOV): its index is written at its end, so it cannot be read until the recording has finished. To follow a recording, choose MKV, FLV, TS or fragmented MP4 in the recorder.",
        "{0} es un MP4 (o MOV) normal: su índice se escribe al final, así que no se puede leer hasta que termine la grabación. Para seguir una grabación, elige MKV, FLV, TS o MP4 fragmentado en el programa de grabación.",
        "{0} est un MP4 (ou MOV) ordinaire : son index est écrit à la fin, il ne peut donc pas être lu avant la fin de l'enregistrement. Pour suivre un enregistrement, choisissez MKV, FLV, TS ou MP4 fragmenté dans le logiciel d'enregistrement.",
        "{0} è un MP4 (o MOV) semplice: il suo indice è scritto alla fine, quindi non si può leggere finché la registrazione non è terminata. Per seguire una registrazione, scegli MKV, FLV, TS o MP4 frammentato nel programma di registrazione.",
        "{0} é um MP4 (ou MOV) simples: o seu índice é escrito no fim, por isso não pode ser lido até a gravação terminar. Para acompanhar uma gravação, escolha MKV, FLV, TS ou MP4 fragmentado no programa de gravação.",
    }},
    {Msg::follow_truncated, {
        "{0} wurde während des Mitlesens gekürzt (von {1} auf {2} Bytes): das Mitlesen endet hier.",
        "{0} was cut short while it was followed (from {1} to {2} bytes): following ends here.",
        "{0} se acortó mientras se seguía (de {1} a {2} bytes): el seguimiento termina aquí.",
        "{0} a été raccourci pendant le suivi (de {1} à {2} octets) : le suivi s'arrête ici.",
        "{0} è stato accorciato mentre veniva seguito (da {1} a {2} byte): il monitoraggio finisce qui.",
        "{0} foi encurtado enquanto era acompanhado (de {1} para {2} bytes): o acompanhamento termina aqui.",
    }},
    {Msg::follow_gone, {
        "{0} wurde während des Mitlesens gelöscht oder verschoben: das Mitlesen endet hier.",
        "{0} was deleted or moved while it was followed: following ends here.",
        "{0} se borró o se movió mientras se seguía: el seguimiento termina aquí.",
        "{0} a été supprimé ou déplacé pendant le suivi : le suivi s'arrête ici.",
        "{0} è stato eliminato o spostato mentre veniva seguito: il monitoraggio finisce qui.",
        "{0} foi apagado ou movido enquanto era acompanhado: o acompanhamento termina aqui.",
    }},
    {Msg::follow_replaced, {
        "{0} wurde während des Mitlesens durch eine andere Datei gleichen Namens ersetzt (hat das Aufnahmeprogramm neu begonnen?): das Mitlesen endet hier.",
        "{0} was replaced by another file of the same name while it was followed (did the recorder start again?): following ends here.",
        "{0} se sustituyó por otro archivo con el mismo nombre mientras se seguía (¿volvió a empezar el programa de grabación?): el seguimiento termina aquí.",
        "{0} a été remplacé par un autre fichier du même nom pendant le suivi (le logiciel d'enregistrement a-t-il redémarré ?) : le suivi s'arrête ici.",
        "{0} è stato sostituito da un altro file con lo stesso nome mentre veniva seguito (il programma di registrazione è ripartito?): il monitoraggio finisce qui.",
        "{0} foi substituído por outro ficheiro com o mesmo nome enquanto era acompanhado (o programa de gravação recomeçou?): o acompanhamento termina aqui.",
    }},
};
// clang-format on

// The first fault of the catalogue as 10 * message + language (message alone when it has no
// entry or two), or -1: every message has one entry, its six texts are there and each uses the
// placeholders of the English one. Checked when building, so that no language shows an empty
// text or loses a value.
constexpr long catalogue_fault() {
    // English is the yardstick for placeholders. The code "en" must stay in LANG_CODES: this index
    // is used on the text array during constant evaluation, where an index outside the array is an
    // error, so the build would stop.
    constexpr std::size_t EN = lang_index("en");
    // Walks the ids by number instead of walking the rows, because only this way does a message
    // without a row show up. It relies on the enumerators running from 0 without gaps up to
    // msg_count_: a skipped number would be reported as a message with no row, and an enumerator
    // placed after msg_count_ would not be looked at.
    for (std::size_t id = 0; id < std::size_t(Msg::msg_count_); ++id) {
        // Null stands for "no row seen yet" and is reset for each id. The two tests on it tell the
        // three cases apart: still null after the scan means no row, already set at a match means
        // a second row, and set once is the wanted case.
        const Entry* found = nullptr;
        // Scans to the end of the table even after a match, since a second row for the same id can
        // stand anywhere behind the first. Each id costs a full pass, which is paid by the
        // compiler and not when the program runs.
        for (const auto& e : TEXTS) {
            // Both sides are compared as plain numbers, because the outer loop counts with an
            // integer and Msg values do not convert to one without a cast.
            if (std::size_t(e.id) == id) {
                // A match while a row is already held means that the id occurs twice. Without this
                // test the build would pass, and message() would show the later row, so an edit to
                // the earlier one would have no visible effect.
                if (found != nullptr) {
                    // The id alone is returned, as the problem concerns the whole message and not
                    // one language. With ids counted from 0, a result of 7 for a doubled row
                    // points at the eighth enumerator of Msg.
                    return long(id);
                }
                // Keeps the address of the row, not a copy, for the language loop below. TEXTS has
                // static storage, so the pointer stays valid after the scan.
                found = &e;
            }
        }
        // Has to come before the language loop, which reads through the pointer. A message without
        // a row would otherwise reach the user as an empty string, because message() starts from
        // an empty text and finds nothing to replace it.
        if (found == nullptr) {
            // The scan stops at the first problem, so one build names one message. After several
            // additions to Msg without rows, the build names the lowest missing id first and the
            // next one after that row is written.
            return long(id);
        }
        // Runs over the same count that sizes the text array, so each slot is visited, including
        // those that the compiler filled with empty views because a row was too short. English is
        // visited too: its comparison with itself cannot fail, but its text can still be empty.
        for (std::size_t lang = 0; lang < LANG_CODES.size(); ++lang) {
            // Copies only the view, a pointer and a length; the characters of the literal stay
            // where they are.
            const auto text = found->text[lang];
            // The two tests catch different slips. A text such as that of Msg::cancelled has no
            // placeholders, so an empty translation would have the same set as the English one and
            // pass the second test alone. The sets do not depend on order: in
            // analysis_frames_missing the German text names {0} before {1} and the English one {1}
            // before {0}, and both are accepted.
            if (text.empty() ||
                detail::placeholder_set(text) != detail::placeholder_set(found->text[EN])) {
                // Message 12 with a wrong French text gives 12 * 10 + 3 = 123, since French is the
                // fourth text and indices start at 0. The language fits into the last digit
                // because there are fewer than ten. If the English text itself lacks a
                // placeholder, the number points at the first other language that still has it, so
                // compare both texts before changing one.
                return long(id * 10 + lang);
            }
        }
    }
    // Ids and language indices are never negative, so -1 cannot be mistaken for a reported
    // message. Reaching this line means that message() finds one row for each id below msg_count_
    // and a non-empty text in whichever language is set.
    return -1;
}
// The instantiation's error names the fault's number.
template <long FAULT> struct CatalogueCheck {
    // The condition depends on the template parameter, so it is tested when the template is
    // instantiated and not when it is merely defined. Passing the result as a parameter is what
    // brings the number into the error: the text of the assertion is a fixed literal, while the
    // compiler prints the type, for example CatalogueCheck<123>.
    static_assert(FAULT == -1, "a message lacks a text, or a text its placeholders");
};
// This explicit instantiation is what sets off the check. No object of the type is created and
// nothing is added at run time, but without the line the template would stay unused and its
// assertion would never be tested. As a template argument the call must be a constant expression,
// so everything that catalogue_fault calls has to remain constexpr.
template struct CatalogueCheck<catalogue_fault()>;

// The index of the language in force, shared by all threads of the process. It always lies below
// LANG_CODES.size(): the start value is the index of "en", and set_message_lang, the only writer,
// stores nothing larger. The readers index arrays with it unchecked and rely on that. The start
// value is a constant, so it is in place before code that runs during start-up of other globals
// could ask for a message.
std::atomic<std::size_t> g_lang{lang_index("en")};

} // namespace

// Switches the language for the whole process from the next lookup on; strings that message() has
// already returned keep their old language. A code that is not in LANG_CODES leaves the current
// language as it was and gives the caller no sign of it. A caller that needs to know can compare
// message_lang() with the code afterwards. Locale names such as "en_GB.UTF-8" are not cut apart
// here; lang_from_locale_name does that.
void set_message_lang(std::string_view code) {
    // The code is looked up exactly as it was given. Lowering its letters and dropping a country
    // or an encoding belong to lang_from_locale_name, so user input in other forms should go
    // through that function first.
    const std::size_t i = lang_index(code);
    // An index at or above the size is the sign for an unknown code. Storing it would break the
    // rule that g_lang keeps, and the next message() or message_lang() would read past the end of
    // an array.
    if (i < LANG_CODES.size()) {
        // A single atomic write, so a thread that builds a message at the same moment sees either
        // the old or the new language and never a half-written index. Nothing else has to change
        // with it, which is why no lock is needed.
        g_lang.store(i);
    }
}

// Gives the code in force, "en" until a call of set_message_lang has succeeded. The result is
// always a code of LANG_CODES, so it can be kept and handed back to set_message_lang later to
// restore the language after a temporary switch.
std::string message_lang() {
    // No range check is needed, because g_lang only ever holds valid indices. The caller gets a
    // string of its own, which a later change of language does not touch.
    return std::string(LANG_CODES[g_lang.load()]);
}

// Looks up the text of the id in the current language and puts the values in, the first for {0},
// the second for {1} and so on. With English set, value_out_of_range and the values "Scale", "1",
// "8" and "9" give "Scale must be a number from 1 to 8, not 9." The build check compares the texts
// with one another but not with the callers, so a call must pass as many values as its text has
// numbers. Values arrive as finished text; nothing is formatted or translated here.
std::string message(Msg id, std::initializer_list<std::string> args) {
    // Stays empty if no row matches, as for msg_count_, which is no message. The function then
    // returns an empty string and does not fail.
    std::string_view text;
    // A plain scan over the table, with no index beside it that would have to be kept in step. It
    // does not stop at the match, which changes nothing in the result, because the build
    // guarantees one row for each message. The cost grows with the table; for single messages that
    // is small.
    for (const auto& e : TEXTS) {
        // Compares ids and never uses the enumerator's number as a position, so TEXTS can be
        // reordered freely. A lookup by position would need the table in exactly the order of Msg,
        // and nothing checks for that.
        if (e.id == id) {
            // With one matching row the language is read once per call, so one text never mixes
            // two languages, even if another thread switches meanwhile. An argument that is itself
            // the result of an earlier message() call was made with its own read, so a switch
            // between the two calls can leave an inner part in the old language.
            text = e.text[g_lang.load()];
        }
    }
    // The span only borrows the strings of the initializer list. They live until the caller's full
    // expression ends, which covers this call, and the result is a new string that refers to
    // neither the list nor the table.
    return fill_placeholders(text, std::span(args.begin(), args.size()));
}

// Replaces each {digit} by the value of that number in one pass from left to right. The number
// decides and not the place, so translations may reorder their values or use one twice, as
// events_excludes_analysis does with {0}. Inserted values are not searched again: "{0}: {1}" with
// "a{1}" and "b" gives "a{1}: b", so a file name with braces in it comes out unchanged. Values
// beyond the highest number are ignored.
std::string fill_placeholders(std::string_view text, std::span<const std::string> values) {
    // The result is built in a string of its own, because the text may be a view of a literal that
    // must not be written to, and because values rarely have the length of the three characters
    // they replace.
    std::string out;
    // Works byte by byte on UTF-8. That is enough here, because the bytes of a character outside
    // ASCII are all above 127 and can never look like a brace or a digit, so accented letters pass
    // through whole.
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Exactly one digit between the braces counts, which limits a text to the ten values {0}
        // to {9}: in "{10}" the third character is '0' and not '}', so it is copied as it stands.
        // The length test comes before the reads of i + 1 and i + 2 and keeps them inside the
        // text; written as a sum, it also holds for texts shorter than three characters, where
        // size() - 2 would wrap around.
        if (text[i] == '{' && i + 2 < text.size() && text[i + 2] == '}' &&
            std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
            // Gives 0 to 9, since the digit test has already passed and the digits have
            // consecutive codes: '3' - '0' is 3. The cast to an unsigned type fits the comparison
            // with size() that follows.
            const auto n = static_cast<std::size_t>(text[i + 1] - '0');
            // A number without a value is not an error. The code falls through to the plain copy,
            // and the placeholder stays readable in the output: "{0}: {1}" with the single value
            // "a" gives "a: {1}". With no values at all the text comes back unchanged.
            if (n < values.size()) {
                // The value goes to the output only, never back into the text being read, and this
                // is what keeps its own braces from being taken for placeholders.
                out += values[n];
                // Skips the digit and the closing brace; the loop's own ++i then steps over the
                // opening one. For a placeholder at position 5, i becomes 7 here and 8 in the next
                // round, the first character after it.
                i += 2;
                // Leaves out the plain copy at the end of the loop, which would otherwise add the
                // closing brace behind the value.
                continue;
            }
        }
        // Reached for ordinary characters and for a brace that begins no usable placeholder. Only
        // this one character is copied, so the next is tested anew. There is no escape for braces:
        // "{{0}}" copies the first '{', replaces "{0}" and copies the last '}', which gives the
        // value in braces.
        out += text[i];
    }
    return out;
}

// Writes the shortest decimal text that reads back as the same double, always with a point and
// regardless of the system's locale or the message language. So 60.0 becomes "60" and 0.5 becomes
// "0.5", with no trailing zeros. A computed value can come out long: 0.1 + 0.2 gives
// "0.30000000000000004", so round first where a message should show few digits. Where an exponent
// is shorter it is used, as in "1e+06" for a million.
std::string number_text(double value) {
    // The shortest form of a double needs at most 24 characters, with sign, 17 digits, point and
    // exponent, so 64 leave ample room. This is why the error code of the conversion is not looked
    // at below.
    char buf[64];
    // Called without a format or a precision on purpose: this is the overload that yields the
    // shortest round-trip text. Passing a precision would bring back trailing zeros or drop
    // digits. Infinity and NaN do not fail either; they come out as "inf" and "nan".
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    // to_chars writes no terminating zero, so the end has to come from the returned pointer.
    // Building the string from buf alone would read on into bytes that were never set.
    return std::string(buf, r.ptr);
}

// Reduces a POSIX locale name, language_COUNTRY.encoding@variant, to a language that the catalogue
// has, and gives "en" for anything else. The result is therefore always a code that
// set_message_lang accepts. "C" and "POSIX", the names of the neutral locale, name none of the six
// languages and so end up as English.
std::string lang_from_locale_name(std::string_view name) {
    // Cuts at whichever of the three signs comes first, as each part after the language is
    // optional: "en_GB.UTF-8" is cut at the underscore, "C.UTF-8" at the point. Without such a
    // sign find_first_of gives npos, and substr then takes the whole name. A hyphen does not cut,
    // so "en-GB" goes into the lookup as "en-gb". The lowering lets "EN_gb" count as "en".
    const std::string code = ascii_lower(name.substr(0, name.find_first_of("_.@")));
    // Uses the same sign for an unknown code as set_message_lang, an index that is not below the
    // size. Replacing it by "en" here matters to the caller: set_message_lang would ignore an
    // unknown code and keep whichever language was set before.
    return lang_index(code) < LANG_CODES.size() ? code : "en";
}

// Derives the language from the environment in the order that POSIX lays down for messages. It
// only reads: g_lang stays as it is until the caller passes the result on. The variables are read
// anew on each call and nothing is cached. Since getenv is not protected against another thread
// changing the environment, it belongs in the start-up phase.
std::string lang_from_environment() {
    // The order carries the meaning: LC_ALL overrides everything, LC_MESSAGES covers just the
    // texts, and LANG is the general default. With LC_ALL unset, LC_MESSAGES=it_IT.UTF-8 and
    // LANG=en_US.UTF-8, the Italian name is used and LANG is not read.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        // The pointer leads into the environment itself and is not owned here. It is used only
        // within this round, and lang_from_locale_name returns a string of its own, so nothing
        // keeps it afterwards.
        const char* v = std::getenv(var);
        // Null means the variable is not set and has to be tested before the first character is
        // read. A variable set to nothing counts as unset, as POSIX has it, so an empty LC_ALL
        // does not hide LANG.
        if (v != nullptr && *v != '\0') {
            // The first variable with a value decides, even if its language is not in the
            // catalogue. With LC_ALL=ja_JP.UTF-8 and LANG=en_US.UTF-8 the answer is "en" because
            // Japanese is unknown and not because LANG says so; a LANG naming another supported
            // language would be passed over just the same.
            return lang_from_locale_name(v);
        }
    }
    // Reached when all three variables are unset or empty, as can happen for a program started by
    // a service or outside a shell. It is the same language that g_lang starts with, so passing it
    // on at start-up changes nothing.
    return "en";
}

} // namespace velmora::model

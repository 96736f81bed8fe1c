// The sample set's translation tables "foreign\\<language>.xlt", one for each of the game's eight
// languages, in Windows-1251: every text the menus, the race display, the results and the credits
// show, in English with its translation. Windows-1251 has no accented Latin letters, so the
// Western languages are written without them (German umlauts as ae, oe, ue).
#include <string>

#include "tools/sampledata/sampledata.h"
#include "tools/sampledata/sdxlt.h"

namespace {

// English, then Russian, French, German, Spanish, Italian, Dutch, Swedish, Portuguese.
const char* const kTexts[][1 + kSdLanguages] = {
    {"Race", "\xc3\xee\xed\xea\xe0", "Course", "Rennen", "Carrera", "Gara", "Race", "Lopp", "Corrida"},
    {"Trial", "\xcd\xe0 \xe2\xf0\xe5\xec\xff", "Chrono", "Zeitfahrt", "Crono", "A tempo", "Tijdrit", "Tidslopp", "Tempo"},
    {"Demo", "\xc4\xe5\xec\xee", "Demo", "Demo", "Demo", "Demo", "Demo", "Demo", "Demo"},
    {"Race the computer's cars", "\xc3\xee\xed\xea\xe0\x20\xf1\x20\xec\xe0\xf8\xe8\xed\xe0\xec\xe8\x20\xea\xee\xec\xef\xfc\xfe\xf2\xe5\xf0\xe0", "Course contre l'ordinateur", "Gegen die Computerautos fahren", "Correr contra el ordenador", "Gareggia contro il computer", "Race tegen de computer", "Tavla mot datorns bilar", "Correr contra o computador"},
    {"Credits", "\xc0\xe2\xf2\xee\xf0\xfb", "Credits", "Credits", "Autores", "Autori", "Makers", "Skapare", "Autores"},
    {"Quit", "\xc2\xfb\xf5\xee\xe4", "Quitter", "Beenden", "Salir", "Esci", "Stoppen", "Avsluta", "Sair"},
    {"Driver", "\xc3\xee\xed\xf9\xe8\xea", "Pilote", "Fahrer", "Piloto", "Pilota", "Coureur", "Pilot", "Piloto"},
    {"Canyon", "\xca\xe0\xed\xfc\xee\xed", "Canyon", "Schlucht", "Barranco", "Gola", "Kloof", "Kanjon", "Ravina"},
    {"Forest", "\xcb\xe5\xf1", "Bois", "Wald", "Bosque", "Foresta", "Bos", "Skog", "Floresta"},
    {"Dunes", "\xc4\xfe\xed\xfb", "Dunes", "Duenen", "Dunas", "Dune", "Duinen", "Dyner", "Dunas"},
    {"Quarry", "\xca\xe0\xf0\xfc\xe5\xf0", "Carriere", "Steinbruch", "Cantera", "Cava", "Groeve", "Stenbrott", "Pedreira"},
    {"Records", "\xd0\xe5\xea\xee\xf0\xe4\xfb", "Records", "Bestzeiten", "Marcas", "Record", "Records", "Rekord", "Recordes"},
    {"Lap", "\xca\xf0\xf3\xe3", "Tour", "Runde", "Vuelta", "Giro", "Ronde", "Varv", "Volta"},
    {"Time", "\xc2\xf0\xe5\xec\xff", "Temps", "Zeit", "Tiempo", "Tempo", "Tijd", "Tid", "Tempo"},
    {"Results", "\xd0\xe5\xe7\xf3\xeb\xfc\xf2\xe0\xf2\xfb", "Classement", "Ergebnisse", "Resultados", "Risultati", "Uitslag", "Resultat", "Resultados"},
    {"Continue", "\xc4\xe0\xeb\xe5\xe5", "Continuer", "Weiter", "Seguir", "Avanti", "Verder", "Vidare", "Seguir"},
    {"Back", "\xcd\xe0\xe7\xe0\xe4", "Retour", "Zurueck", "Volver", "Indietro", "Terug", "Tillbaka", "Voltar"},
    {"Sound", "\xc7\xe2\xf3\xea", "Son", "Ton", "Sonido", "Audio", "Geluid", "Ljud", "Som"},
    {"Detail", "\xc4\xe5\xf2\xe0\xeb\xe8", "Details", "Details", "Detalle", "Dettagli", "Details", "Detaljer", "Detalhe"},
    {"Controls", "\xd3\xef\xf0\xe0\xe2\xeb\xe5\xed\xe8\xe5", "Commandes", "Steuerung", "Controles", "Comandi", "Besturing", "Kontroller", "Controles"},
    {"Done", "\xc3\xee\xf2\xee\xe2\xee", "Valider", "Fertig", "Hecho", "Fatto", "Klaar", "Klar", "Pronto"},
    {"Effects", "\xdd\xf4\xf4\xe5\xea\xf2\xfb", "Effets", "Effekte", "Efectos", "Effetti", "Effecten", "Effekter", "Efeitos"},
    {"Music", "\xcc\xf3\xe7\xfb\xea\xe0", "Musique", "Musik", "Musica", "Musica", "Muziek", "Musik", "Musica"},
    {"Shadows", "\xd2\xe5\xed\xe8", "Ombres", "Schatten", "Sombras", "Ombre", "Schaduwen", "Skuggor", "Sombras"},
    {"Tracks", "\xd1\xeb\xe5\xe4\xfb", "Traces", "Spuren", "Huellas", "Tracce", "Sporen", "Hjulspar", "Marcas"},
    {"Sun|flare", "\xc1\xeb\xe8\xea\xe8|\xf1\xee\xeb\xed\xf6\xe0", "Reflets|du soleil", "Sonnen|blendung", "Destello|solar", "Riflesso|solare", "Zon|schittering", "Sol|reflex", "Reflexo|solar"},
    {"High|detail", "\xc2\xfb\xf1\xee\xea\xe0\xff|\xe4\xe5\xf2\xe0\xeb\xe8\xe7\xe0\xf6\xe8\xff", "Haute|definition", "Hohe|Details", "Alto|detalle", "Alto|dettaglio", "Hoog|detail", "Mycket|detaljer", "Alto|detalhe"},
    {"Textures", "\xd2\xe5\xea\xf1\xf2\xf3\xf0\xfb", "Textures", "Texturen", "Texturas", "Texture", "Texturen", "Texturer", "Texturas"},
    {"Drive", "\xd5\xee\xe4", "Marche", "Fahrt", "Marcha", "Marcia", "Rijden", "Fart", "Marcha"},
    {"Turn", "\xcf\xee\xe2\xee\xf0\xee\xf2", "Direction", "Lenken", "Girar", "Sterzo", "Sturen", "Styra", "Virar"},
    {"Gear|up", "\xcf\xe5\xf0\xe5\xe4\xe0\xf7\xe0|\xe2\xe2\xe5\xf0\xf5", "Rapport|plus", "Gang|hoch", "Subir|marcha", "Marcia|su", "Schakel|op", "Vaxla|upp", "Subir|marcha"},
    {"Gear|down", "\xcf\xe5\xf0\xe5\xe4\xe0\xf7\xe0|\xe2\xed\xe8\xe7", "Rapport|moins", "Gang|runter", "Bajar|marcha", "Marcia|giu", "Schakel|neer", "Vaxla|ner", "Descer|marcha"},
    {"Rear|view", "\xc2\xe8\xe4|\xed\xe0\xe7\xe0\xe4", "Vue|arriere", "Blick|zurueck", "Vista|atras", "Vista|dietro", "Achter|uit", "Se|bakat", "Olhar|atras"},
    {"Reset", "\xd1\xe1\xf0\xee\xf1", "Replacer", "Neu|setzen", "Recolocar", "Riposiziona", "Herstel", "Flytta|tillbaka", "Recolocar"},
    {"Hand|brake", "\xd0\xf3\xf7\xed\xee\xe9|\xf2\xee\xf0\xec\xee\xe7", "Frein|a main", "Hand|bremse", "Freno|de mano", "Freno|a mano", "Hand|rem", "Hand|broms", "Freio|de mao"},
    {"View", "\xc2\xe8\xe4", "Vue", "Ansicht", "Vista", "Vista", "Beeld", "Vy", "Vista"},
    {"Spare1", "\xd0\xe5\xe7\xe5\xf0\xe2 1", "Libre 1", "Frei 1", "Libre 1", "Libero 1", "Vrij 1", "Ledig 1", "Livre 1"},
    {"Spare2", "\xd0\xe5\xe7\xe5\xf0\xe2 2", "Libre 2", "Frei 2", "Libre 2", "Libero 2", "Vrij 2", "Ledig 2", "Livre 2"},
    {"Auto|gears", "\xc0\xe2\xf2\xee|\xef\xe5\xf0\xe5\xe4\xe0\xf7\xe8", "Boite|auto", "Automatik|getriebe", "Cambio|auto", "Cambio|auto", "Auto|schakelen", "Auto|vaxel", "Cambio|auto"},
    {"Steering", "\xd0\xf3\xeb\xfc", "Direction", "Lenkung", "Direccion", "Sterzo", "Stuur", "Styrning", "Direcao"},
    {"Defaults", "\xc8\xf1\xf5\xee\xe4\xed\xfb\xe5", "Par defaut", "Standard", "Por defecto", "Predefiniti", "Standaard", "Standard", "Padrao"},
    {"Save", "\xd1\xee\xf5\xf0\xe0\xed\xe8\xf2\xfc", "Enregistrer", "Speichern", "Guardar", "Salva", "Opslaan", "Spara", "Salvar"},
    {"Try", "\xcf\xf0\xee\xe1\xe0", "Essayer", "Testen", "Probar", "Prova", "Testen", "Testa", "Testar"},
    {"Next|strut", "\xd1\xeb\xe5\xe4.|\xf1\xf2\xee\xe9\xea\xe0", "Jambe|suivante", "Naechste|Strebe", "Siguiente|puntal", "Prossimo|montante", "Volgende|veer", "Nasta|stag", "Proxima|mola"},
    {"Select Car", "\xc2\xfb\xe1\xee\xf0 \xec\xe0\xf8\xe8\xed\xfb", "Choix de la voiture", "Wagenwahl", "Elegir coche", "Scegli l'auto", "Kies een auto", "Valj bil", "Escolher carro"},
    {"Select Connection", "\xc2\xfb\xe1\xee\xf0 \xf1\xee\xe5\xe4\xe8\xed\xe5\xed\xe8\xff", "Choix de la connexion", "Verbindung", "Elegir conexion", "Scegli la connessione", "Kies verbinding", "Valj anslutning", "Escolher conexao"},
    {"Waiting Room", "\xc7\xe0\xeb \xee\xe6\xe8\xe4\xe0\xed\xe8\xff", "Salle d'attente", "Warteraum", "Sala de espera", "Sala d'attesa", "Wachtkamer", "Vantrum", "Sala de espera"},
    {"Host", "\xd1\xee\xe7\xe4\xe0\xf2\xfc", "Heberger", "Leiten", "Crear", "Ospita", "Host", "Skapa", "Criar"},
    {"Join", "\xc2\xee\xe9\xf2\xe8", "Rejoindre", "Beitreten", "Unirse", "Partecipa", "Meedoen", "Ga med", "Entrar"},
    {"Start", "\xd1\xf2\xe0\xf0\xf2", "Demarrer", "Start", "Empezar", "Via", "Start", "Starta", "Iniciar"},
    {"START", "\xd1\xd2\xc0\xd0\xd2", "DEPART", "START", "SALIDA", "VIA", "START", "START", "PARTIDA"},
    {"Spectator", "\xc7\xf0\xe8\xf2\xe5\xeb\xfc", "Spectateur", "Zuschauer", "Espectador", "Spettatore", "Toeschouwer", "Publik", "Espectador"},
    {"The game", "\xc8\xe3\xf0\xe0", "Le jeu", "Das Spiel", "El juego", "Il gioco", "Het spel", "Spelet", "O jogo"},
    {"Torvane and its settings tool pemcor, in C++20, written for this project", "Torvane \xe8 \xef\xf0\xee\xe3\xf0\xe0\xec\xec\xe0 \xed\xe0\xf1\xf2\xf0\xee\xe9\xea\xe8 pemcor \xed\xe0 C++20, \xed\xe0\xef\xe8\xf1\xe0\xed\xfb \xe4\xeb\xff \xfd\xf2\xee\xe3\xee \xef\xf0\xee\xe5\xea\xf2\xe0", "Torvane et son outil de reglages pemcor, en C++20, ecrits pour ce projet", "Torvane und sein Einstellungsprogramm pemcor, in C++20, fuer dieses Projekt geschrieben", "Torvane y su herramienta de ajustes pemcor, en C++20, escritos para este proyecto", "Torvane e il suo strumento di impostazioni pemcor, in C++20, scritti per questo progetto", "Torvane en zijn instellingenprogramma pemcor, in C++20, voor dit project geschreven", "Torvane och dess installningsverktyg pemcor, i C++20, skrivna for detta projekt", "Torvane e a sua ferramenta de ajustes pemcor, em C++20, escritos para este projeto"},
    {"Libraries and their licences", "\xc1\xe8\xe1\xeb\xe8\xee\xf2\xe5\xea\xe8 \xe8 \xe8\xf5 \xeb\xe8\xf6\xe5\xed\xe7\xe8\xe8", "Bibliotheques et leurs licences", "Bibliotheken und ihre Lizenzen", "Bibliotecas y sus licencias", "Librerie e loro licenze", "Bibliotheken en hun licenties", "Bibliotek och deras licenser", "Bibliotecas e suas licencas"},
    {"Sample data", "\xc4\xe0\xed\xed\xfb\xe5", "Donnees", "Daten", "Datos", "Dati", "Gegevens", "Data", "Dados"},
    {"Tracks, cars, sounds, music and pictures: made by our own sample builder", "\xd2\xf0\xe0\xf1\xf1\xfb, \xec\xe0\xf8\xe8\xed\xfb, \xe7\xe2\xf3\xea\xe8, \xec\xf3\xe7\xfb\xea\xe0 \xe8 \xea\xe0\xf0\xf2\xe8\xed\xea\xe8 \xf1\xee\xe7\xe4\xe0\xed\xfb \xed\xe0\xf8\xe8\xec \xe3\xe5\xed\xe5\xf0\xe0\xf2\xee\xf0\xee\xec \xe4\xe0\xed\xed\xfb\xf5", "Circuits, voitures, sons, musique et images : faits par notre generateur", "Strecken, Autos, Toene, Musik und Bilder: von unserem Datengenerator gemacht", "Circuitos, coches, sonidos, musica e imagenes: hechos por nuestro generador", "Piste, auto, suoni, musica e immagini: fatti dal nostro generatore", "Circuits, auto's, geluiden, muziek en beelden: gemaakt door onze generator", "Banor, bilar, ljud, musik och bilder: gjorda av var egen generator", "Pistas, carros, sons, musica e imagens: feitos pelo nosso gerador"},
    {"MIDI instruments: the FluidR3 General MIDI sound font (MIT)", "\xc8\xed\xf1\xf2\xf0\xf3\xec\xe5\xed\xf2\xfb MIDI: \xe7\xe2\xf3\xea\xee\xe2\xee\xe9 \xf8\xf0\xe8\xf4\xf2 FluidR3 General MIDI (MIT)", "Instruments MIDI : la banque de sons FluidR3 General MIDI (MIT)", "MIDI-Instrumente: die Klangbank FluidR3 General MIDI (MIT)", "Instrumentos MIDI: el banco de sonidos FluidR3 General MIDI (MIT)", "Strumenti MIDI: il banco di suoni FluidR3 General MIDI (MIT)", "MIDI-instrumenten: de klankbank FluidR3 General MIDI (MIT)", "MIDI-instrument: ljudbanken FluidR3 General MIDI (MIT)", "Instrumentos MIDI: o banco de sons FluidR3 General MIDI (MIT)"},
    {"Thanks", "\xd1\xef\xe0\xf1\xe8\xe1\xee", "Merci", "Danke", "Gracias", "Grazie", "Bedankt", "Tack", "Obrigado"},
    {"To everyone who plays it, tests it and mends it", "\xc2\xf1\xe5\xec, \xea\xf2\xee \xe8\xe3\xf0\xe0\xe5\xf2, \xe8\xf1\xef\xfb\xf2\xfb\xe2\xe0\xe5\xf2 \xe8 \xe8\xf1\xef\xf0\xe0\xe2\xeb\xff\xe5\xf2", "A tous ceux qui y jouent, le testent et le reparent", "Allen, die es spielen, testen und reparieren", "A todos los que lo juegan, lo prueban y lo arreglan", "A chi ci gioca, lo prova e lo ripara", "Aan iedereen die het speelt, test en repareert", "Till alla som spelar, testar och lagar det", "A todos que o jogam, testam e consertam"},
    {"SDL2 (zlib) - libepoxy, ENet, fontconfig (MIT) - FreeType (FreeType licence)", "SDL2 (zlib) - libepoxy, ENet, fontconfig (MIT) - FreeType (\xeb\xe8\xf6\xe5\xed\xe7\xe8\xff FreeType)", "SDL2 (zlib) - libepoxy, ENet, fontconfig (MIT) - FreeType (licence FreeType)", "SDL2 (zlib) - libepoxy, ENet, fontconfig (MIT) - FreeType (FreeType-Lizenz)", "SDL2 (zlib) - libepoxy, ENet, fontconfig (MIT) - FreeType (licencia FreeType)", "SDL2 (zlib) - libepoxy, ENet, fontconfig (MIT) - FreeType (licenza FreeType)", "SDL2 (zlib) - libepoxy, ENet, fontconfig (MIT) - FreeType (FreeType-licentie)", "SDL2 (zlib) - libepoxy, ENet, fontconfig (MIT) - FreeType (FreeType-licens)", "SDL2 (zlib) - libepoxy, ENet, fontconfig (MIT) - FreeType (licenca FreeType)"},
    {"OpenAL Soft, FFmpeg, FluidSynth, ALSA (LGPL 2.1 or later) - Qt 6 (LGPL 3)", "OpenAL Soft, FFmpeg, FluidSynth, ALSA (LGPL 2.1 \xe8\xeb\xe8 \xed\xee\xe2\xe5\xe5) - Qt 6 (LGPL 3)", "OpenAL Soft, FFmpeg, FluidSynth, ALSA (LGPL 2.1 ou plus recente) - Qt 6 (LGPL 3)", "OpenAL Soft, FFmpeg, FluidSynth, ALSA (LGPL 2.1 oder neuer) - Qt 6 (LGPL 3)", "OpenAL Soft, FFmpeg, FluidSynth, ALSA (LGPL 2.1 o posterior) - Qt 6 (LGPL 3)", "OpenAL Soft, FFmpeg, FluidSynth, ALSA (LGPL 2.1 o successiva) - Qt 6 (LGPL 3)", "OpenAL Soft, FFmpeg, FluidSynth, ALSA (LGPL 2.1 of later) - Qt 6 (LGPL 3)", "OpenAL Soft, FFmpeg, FluidSynth, ALSA (LGPL 2.1 eller senare) - Qt 6 (LGPL 3)", "OpenAL Soft, FFmpeg, FluidSynth, ALSA (LGPL 2.1 ou posterior) - Qt 6 (LGPL 3)"},
    {"libcdio (GPL 3 or later) - GoogleTest (BSD 3), Google Benchmark (Apache 2.0)", "libcdio (GPL 3 \xe8\xeb\xe8 \xed\xee\xe2\xe5\xe5) - GoogleTest (BSD 3), Google Benchmark (Apache 2.0)", "libcdio (GPL 3 ou plus recente) - GoogleTest (BSD 3), Google Benchmark (Apache 2.0)", "libcdio (GPL 3 oder neuer) - GoogleTest (BSD 3), Google Benchmark (Apache 2.0)", "libcdio (GPL 3 o posterior) - GoogleTest (BSD 3), Google Benchmark (Apache 2.0)", "libcdio (GPL 3 o successiva) - GoogleTest (BSD 3), Google Benchmark (Apache 2.0)", "libcdio (GPL 3 of later) - GoogleTest (BSD 3), Google Benchmark (Apache 2.0)", "libcdio (GPL 3 eller senare) - GoogleTest (BSD 3), Google Benchmark (Apache 2.0)", "libcdio (GPL 3 ou posterior) - GoogleTest (BSD 3), Google Benchmark (Apache 2.0)"},
    {"Buggy", "\xc1\xe0\xe3\xe3\xe8", "Buggy", "Buggy", "Buggy", "Buggy", "Buggy", "Buggy", "Buggy"},
    {"Crawler", "\xca\xf0\xe0\xf3\xeb\xe5\xf0", "Crawler", "Crawler", "Crawler", "Crawler", "Crawler", "Crawler", "Crawler"},
    {"Hauler", "\xd2\xff\xe3\xe0\xf7", "Tracteur", "Zugmaschine", "Tractor", "Trattore", "Trekker", "Dragbil", "Cavalo"},
    {"Pickup", "\xcf\xe8\xea\xe0\xef", "Pick-up", "Pick-up", "Pickup", "Pick-up", "Pick-up", "Pickup", "Picape"},
    {"Rover", "\xd0\xee\xe2\xe5\xf0", "Rover", "Rover", "Rover", "Rover", "Rover", "Rover", "Rover"},
    {"Truck", "\xc3\xf0\xf3\xe7\xee\xe2\xe8\xea", "Camion", "Laster", "Camion", "Camion", "Vrachtwagen", "Lastbil", "Caminhao"},
    {"Torvane|GUI", "Torvane|GUI", "Torvane|GUI", "Torvane|GUI", "Torvane|GUI", "Torvane|GUI", "Torvane|GUI", "Torvane|GUI", "Torvane|GUI"},
    {"PAUSED", "\xcf\xc0\xd3\xc7\xc0", "PAUSE", "PAUSE", "PAUSA", "PAUSA", "PAUZE", "PAUS", "PAUSA"},
    {"RESUME RACE", "\xcf\xd0\xce\xc4\xce\xcb\xc6\xc8\xd2\xdc \xc3\xce\xcd\xca\xd3", "REPRENDRE LA COURSE", "RENNEN FORTSETZEN", "SEGUIR LA CARRERA", "RIPRENDI LA GARA", "RACE HERVATTEN", "FORTSATT LOPPET", "CONTINUAR CORRIDA"},
    {"RESUME TIMETRIAL", "\xcf\xd0\xce\xc4\xce\xcb\xc6\xc8\xd2\xdc \xc7\xc0\xc5\xc7\xc4", "REPRENDRE LE CHRONO", "ZEITFAHRT FORTSETZEN", "SEGUIR EL CRONO", "RIPRENDI LA PROVA", "TIJDRIT HERVATTEN", "FORTSATT TIDSLOPPET", "CONTINUAR TEMPO"},
    {"RESUME DEMO", "\xcf\xd0\xce\xc4\xce\xcb\xc6\xc8\xd2\xdc \xc4\xc5\xcc\xce", "REPRENDRE LA DEMO", "DEMO FORTSETZEN", "SEGUIR LA DEMO", "RIPRENDI LA DEMO", "DEMO HERVATTEN", "FORTSATT DEMO", "CONTINUAR DEMO"},
    {"RESUME REPLAY", "\xcf\xd0\xce\xc4\xce\xcb\xc6\xc8\xd2\xdc \xcf\xce\xc2\xd2\xce\xd0", "REPRENDRE LE REPLAY", "WIEDERHOLUNG FORTSETZEN", "SEGUIR LA REPETICION", "RIPRENDI IL REPLAY", "HERHALING HERVATTEN", "FORTSATT REPRISEN", "CONTINUAR REPETICAO"},
    {"RESTART TIMETRIAL", "\xc7\xc0\xc5\xc7\xc4 \xc7\xc0\xcd\xce\xc2\xce", "RECOMMENCER LE CHRONO", "ZEITFAHRT NEU STARTEN", "REINICIAR EL CRONO", "RICOMINCIA LA PROVA", "TIJDRIT OPNIEUW", "STARTA OM TIDSLOPPET", "REINICIAR TEMPO"},
    {"RESTART RACE", "\xc3\xce\xcd\xca\xc0 \xc7\xc0\xcd\xce\xc2\xce", "RECOMMENCER LA COURSE", "RENNEN NEU STARTEN", "REINICIAR LA CARRERA", "RICOMINCIA LA GARA", "RACE OPNIEUW", "STARTA OM LOPPET", "REINICIAR CORRIDA"},
    {"RESTART REPLAY", "\xcf\xce\xc2\xd2\xce\xd0 \xd1\xcd\xc0\xd7\xc0\xcb\xc0", "REVOIR LE REPLAY", "WIEDERHOLUNG NEU", "REINICIAR LA REPETICION", "RICOMINCIA IL REPLAY", "HERHALING OPNIEUW", "STARTA OM REPRISEN", "REINICIAR REPETICAO"},
    {"OPTIONS", "\xcd\xc0\xd1\xd2\xd0\xce\xc9\xca\xc8", "OPTIONS", "OPTIONEN", "OPCIONES", "OPZIONI", "OPTIES", "ALTERNATIV", "OPCOES"},
    {"ABORT RACE", "\xcf\xd0\xc5\xd0\xc2\xc0\xd2\xdc \xc3\xce\xcd\xca\xd3", "ABANDONNER LA COURSE", "RENNEN ABBRECHEN", "ABANDONAR LA CARRERA", "ABBANDONA LA GARA", "RACE STOPPEN", "AVBRYT LOPPET", "ABANDONAR CORRIDA"},
    {"ABORT TIMETRIAL", "\xcf\xd0\xc5\xd0\xc2\xc0\xd2\xdc \xc7\xc0\xc5\xc7\xc4", "ABANDONNER LE CHRONO", "ZEITFAHRT ABBRECHEN", "ABANDONAR EL CRONO", "ABBANDONA LA PROVA", "TIJDRIT STOPPEN", "AVBRYT TIDSLOPPET", "ABANDONAR TEMPO"},
    {"ABORT DEMO", "\xcf\xd0\xc5\xd0\xc2\xc0\xd2\xdc \xc4\xc5\xcc\xce", "QUITTER LA DEMO", "DEMO ABBRECHEN", "SALIR DE LA DEMO", "ESCI DALLA DEMO", "DEMO STOPPEN", "AVBRYT DEMO", "SAIR DA DEMO"},
    {"ABORT REPLAY", "\xc2\xdb\xc9\xd2\xc8 \xc8\xc7 \xcf\xce\xc2\xd2\xce\xd0\xc0", "QUITTER LE REPLAY", "WIEDERHOLUNG BEENDEN", "SALIR DE LA REPETICION", "ESCI DAL REPLAY", "HERHALING STOPPEN", "AVBRYT REPRISEN", "SAIR DA REPETICAO"},
    {"ARE YOU SURE ?", "\xc2\xdb \xd3\xc2\xc5\xd0\xc5\xcd\xdb?", "ETES-VOUS SUR ?", "SIND SIE SICHER?", "ESTA SEGURO?", "SEI SICURO?", "WEET U HET ZEKER?", "AR DU SAKER?", "TEM CERTEZA?"},
    {"YES", "\xc4\xc0", "OUI", "JA", "SI", "SI", "JA", "JA", "SIM"},
    {"NO", "\xcd\xc5\xd2", "NON", "NEIN", "NO", "NO", "NEE", "NEJ", "NAO"},
    {"RACE COMPLETE", "\xc3\xce\xcd\xca\xc0 \xce\xca\xce\xcd\xd7\xc5\xcd\xc0", "COURSE TERMINEE", "RENNEN BEENDET", "CARRERA TERMINADA", "GARA FINITA", "RACE VOORBIJ", "LOPPET KLART", "CORRIDA TERMINADA"},
    {"VIEW REPLAY", "\xd1\xcc\xce\xd2\xd0\xc5\xd2\xdc \xcf\xce\xc2\xd2\xce\xd0", "VOIR LE REPLAY", "WIEDERHOLUNG ANSEHEN", "VER LA REPETICION", "GUARDA IL REPLAY", "HERHALING BEKIJKEN", "SE REPRISEN", "VER REPETICAO"},
    {"RETURN TO MENU", "\xc2 \xcc\xc5\xcd\xde", "RETOUR AU MENU", "ZUM MENUE", "VOLVER AL MENU", "TORNA AL MENU", "TERUG NAAR MENU", "TILL MENYN", "VOLTAR AO MENU"},
    {"LAP RECORD", "\xd0\xc5\xca\xce\xd0\xc4 \xca\xd0\xd3\xc3\xc0", "RECORD DU TOUR", "RUNDENREKORD", "RECORD DE VUELTA", "RECORD SUL GIRO", "RONDERECORD", "VARVREKORD", "RECORDE DE VOLTA"},
    {"LAP COMPLETE", "\xca\xd0\xd3\xc3 \xcf\xd0\xce\xc9\xc4\xc5\xcd", "TOUR TERMINE", "RUNDE BEENDET", "VUELTA COMPLETA", "GIRO COMPLETATO", "RONDE VOLTOOID", "VARV KLART", "VOLTA COMPLETA"},
    {"FASTEST LAP", "\xc1\xdb\xd1\xd2\xd0\xc5\xc9\xd8\xc8\xc9 \xca\xd0\xd3\xc3", "MEILLEUR TOUR", "SCHNELLSTE RUNDE", "VUELTA MAS RAPIDA", "GIRO PIU VELOCE", "SNELSTE RONDE", "SNABBASTE VARV", "VOLTA MAIS RAPIDA"},
    {"\xcd\xc5\xc8\xc7\xc2\xc5\xd1\xd2\xcd\xce", "\xcd\xc5\xc8\xc7\xc2\xc5\xd1\xd2\xcd\xce", "INCONNU", "UNBEKANNT", "DESCONOCIDO", "SCONOSCIUTO", "ONBEKEND", "OKAND", "DESCONHECIDO"},
    {"LAPS", "\xca\xd0\xd3\xc3\xc8", "TOURS", "RUNDEN", "VUELTAS", "GIRI", "RONDES", "VARV", "VOLTAS"},
    {"POS", "\xcc\xc5\xd1\xd2\xce", "POS", "PLATZ", "POS", "POS", "POS", "PLATS", "POS"},
    {"TOTAL TIME", "\xce\xc1\xd9\xc5\xc5 \xc2\xd0\xc5\xcc\xdf", "TEMPS TOTAL", "GESAMTZEIT", "TIEMPO TOTAL", "TEMPO TOTALE", "TOTALE TIJD", "TOTALTID", "TEMPO TOTAL"},
    {"BEST LAP", "\xcb\xd3\xd7\xd8\xc8\xc9 \xca\xd0\xd3\xc3", "MEILLEUR TOUR", "BESTE RUNDE", "MEJOR VUELTA", "GIRO MIGLIORE", "BESTE RONDE", "BASTA VARV", "MELHOR VOLTA"},
    {"LAP TIME", "\xc2\xd0\xc5\xcc\xdf \xca\xd0\xd3\xc3\xc0", "TEMPS DU TOUR", "RUNDENZEIT", "TIEMPO DE VUELTA", "TEMPO SUL GIRO", "RONDETIJD", "VARVTID", "TEMPO DE VOLTA"},
    {"LAST LAP", "\xcf\xce\xd1\xcb\xc5\xc4\xcd\xc8\xc9 \xca\xd0\xd3\xc3", "DERNIER TOUR", "LETZTE RUNDE", "ULTIMA VUELTA", "ULTIMO GIRO", "LAATSTE RONDE", "SISTA VARVET", "ULTIMA VOLTA"},
    {"CHECKPOINT", "\xca\xce\xcd\xd2\xd0\xce\xcb\xdc\xcd\xc0\xdf \xd2\xce\xd7\xca\xc0", "POINT DE CONTROLE", "KONTROLLPUNKT", "CONTROL", "CONTROLLO", "CONTROLEPUNT", "KONTROLL", "POSTO DE CONTROLE"},
    {"WAITING FOR :", "\xce\xc6\xc8\xc4\xc0\xcd\xc8\xc5:", "EN ATTENTE DE :", "WARTEN AUF:", "ESPERANDO A:", "IN ATTESA DI:", "WACHTEN OP:", "VANTAR PA:", "AGUARDANDO:"},
    {"DRIVER", "\xc3\xce\xcd\xd9\xc8\xca", "PILOTE", "FAHRER", "PILOTO", "PILOTA", "COUREUR", "FORARE", "PILOTO"},
    {"TIME", "\xc2\xd0\xc5\xcc\xdf", "TEMPS", "ZEIT", "TIEMPO", "TEMPO", "TIJD", "TID", "TEMPO"},
    {"REPLAY COMPLETE", "\xcf\xce\xc2\xd2\xce\xd0 \xce\xca\xce\xcd\xd7\xc5\xcd", "REPLAY TERMINE", "WIEDERHOLUNG BEENDET", "REPETICION TERMINADA", "REPLAY FINITO", "HERHALING VOORBIJ", "REPRISEN SLUT", "REPETICAO TERMINADA"},
    {"RACE OPTIONS", "\xcf\xc0\xd0\xc0\xcc\xc5\xd2\xd0\xdb \xc3\xce\xcd\xca\xc8", "OPTIONS DE COURSE", "RENNOPTIONEN", "OPCIONES DE CARRERA", "OPZIONI GARA", "RACE-OPTIES", "LOPPALTERNATIV", "OPCOES DA CORRIDA"},
    {"PREVIEW TRACK", "\xce\xc1\xc7\xce\xd0 \xd2\xd0\xc0\xd1\xd1\xdb", "APERCU DU CIRCUIT", "STRECKE ANSEHEN", "VER EL CIRCUITO", "ANTEPRIMA PISTA", "CIRCUIT BEKIJKEN", "VISA BANAN", "VER A PISTA"},
    {"START RACE", "\xcd\xc0\xd7\xc0\xd2\xdc \xc3\xce\xcd\xca\xd3", "DEMARRER LA COURSE", "RENNEN STARTEN", "EMPEZAR LA CARRERA", "INIZIA LA GARA", "RACE STARTEN", "STARTA LOPPET", "INICIAR CORRIDA"},
    {"START TIMETRIAL", "\xcd\xc0\xd7\xc0\xd2\xdc \xc7\xc0\xc5\xc7\xc4", "DEMARRER LE CHRONO", "ZEITFAHRT STARTEN", "EMPEZAR EL CRONO", "INIZIA LA PROVA", "TIJDRIT STARTEN", "STARTA TIDSLOPPET", "INICIAR TEMPO"},
    {"CONTINUE", "\xc4\xc0\xcb\xc5\xc5", "CONTINUER", "WEITER", "SEGUIR", "CONTINUA", "VERDER", "FORTSATT", "CONTINUAR"},
    {"AXIS", "\xce\xd1\xdc", "AXE", "ACHSE", "EJE", "ASSE", "AS", "AXEL", "EIXO"},
    {"BUTTON", "\xca\xcd\xce\xcf\xca\xc0", "BOUTON", "TASTE", "BOTON", "PULSANTE", "KNOP", "KNAPP", "BOTAO"},
    {"JOY", "\xc4\xc6\xce\xc9\xd1\xd2\xc8\xca", "JOY", "JOY", "JOY", "JOY", "JOY", "JOY", "JOY"},
    {"LEFT", "\xc2\xcb\xc5\xc2\xce", "GAUCHE", "LINKS", "IZQUIERDA", "SINISTRA", "LINKS", "VANSTER", "ESQUERDA"},
    {"RIGHT", "\xc2\xcf\xd0\xc0\xc2\xce", "DROITE", "RECHTS", "DERECHA", "DESTRA", "RECHTS", "HOGER", "DIREITA"},
    {"UP", "\xc2\xc2\xc5\xd0\xd5", "HAUT", "HOCH", "ARRIBA", "SU", "OMHOOG", "UPP", "CIMA"},
    {"DOWN", "\xc2\xcd\xc8\xc7", "BAS", "RUNTER", "ABAJO", "GIU", "OMLAAG", "NER", "BAIXO"},
    {"MIDDLE", "\xd1\xd0\xc5\xc4\xcd\xdf\xdf", "MILIEU", "MITTE", "CENTRO", "CENTRALE", "MIDDEN", "MITTEN", "MEIO"},
    {"MOUSE", "\xcc\xdb\xd8\xdc", "SOURIS", "MAUS", "RATON", "MOUSE", "MUIS", "MUS", "RATO"},
    {"POV", "\xce\xc1\xc7\xce\xd0", "POV", "POV", "POV", "POV", "POV", "POV", "POV"},
    {"ESC", "ESC", "ECHAP", "ESC", "ESC", "ESC", "ESC", "ESC", "ESC"},
    {"BACK SPACE", "\xc7\xc0\xc1\xce\xc9", "RETOUR ARR.", "RUECKTASTE", "RETROCESO", "BACKSPACE", "BACKSPACE", "BACKSTEG", "RETROCESSO"},
    {"TAB", "TAB", "TAB", "TAB", "TAB", "TAB", "TAB", "TAB", "TAB"},
    {"RETURN", "\xc2\xc2\xce\xc4", "ENTREE", "EINGABE", "INTRO", "INVIO", "ENTER", "RETUR", "ENTER"},
    {"CONTROL", "CTRL", "CTRL", "STRG", "CTRL", "CTRL", "CTRL", "CTRL", "CTRL"},
    {"LEFT SHIFT", "\xcb\xc5\xc2\xdb\xc9 SHIFT", "MAJ GAUCHE", "UMSCHALT LINKS", "MAYUS IZQ.", "MAIUSC SIN.", "SHIFT LINKS", "VANSTER SHIFT", "SHIFT ESQ."},
    {"RIGHT SHIFT", "\xcf\xd0\xc0\xc2\xdb\xc9 SHIFT", "MAJ DROITE", "UMSCHALT RECHTS", "MAYUS DER.", "MAIUSC DES.", "SHIFT RECHTS", "HOGER SHIFT", "SHIFT DIR."},
    {"SPACE", "\xcf\xd0\xce\xc1\xc5\xcb", "ESPACE", "LEERTASTE", "ESPACIO", "SPAZIO", "SPATIE", "MELLANSLAG", "ESPACO"},
    {"CAPS_LOCK", "CAPS LOCK", "VERR MAJ", "FESTSTELL", "BLOQ MAYUS", "BLOC MAIUSC", "CAPS LOCK", "CAPS LOCK", "CAPS LOCK"},
    {"NUM_LOCK", "NUM LOCK", "VERR NUM", "NUM", "BLOQ NUM", "BLOC NUM", "NUM LOCK", "NUM LOCK", "NUM LOCK"},
    {"SCROLL_LOCK", "SCROLL LOCK", "ARRET DEFIL", "ROLLEN", "BLOQ DESPL", "BLOC SCORR", "SCROLL LOCK", "SCROLL LOCK", "SCROLL LOCK"},
    {"ENTER", "\xc2\xc2\xce\xc4 NUM", "ENTREE NUM", "ENTER", "INTRO NUM", "INVIO NUM", "ENTER NUM", "ENTER", "ENTER NUM"},
    {"DELETE", "DEL", "SUPPR", "ENTF", "SUPR", "CANC", "DEL", "DELETE", "DELETE"},
    {"END", "END", "FIN", "ENDE", "FIN", "FINE", "END", "END", "END"},
    {"HOME", "HOME", "DEBUT", "POS1", "INICIO", "HOME", "HOME", "HOME", "HOME"},
    {"INSERT", "INSERT", "INSER", "EINFG", "INSERT", "INS", "INSERT", "INSERT", "INSERT"},
    {"PAGE DOWN", "PAGE DOWN", "PAGE SUIV", "BILD AB", "AV PAG", "PAG GIU", "PAGE DOWN", "PAGE DOWN", "PAGE DOWN"},
    {"PAGE UP", "PAGE UP", "PAGE PREC", "BILD AUF", "RE PAG", "PAG SU", "PAGE UP", "PAGE UP", "PAGE UP"},
    {"BACKSLASH", "BACKSLASH", "ANTISLASH", "BACKSLASH", "BARRA INV.", "BACKSLASH", "BACKSLASH", "BACKSLASH", "BARRA INV."},
    {"IN USE", "\xc7\xc0\xcd\xdf\xd2\xce", "UTILISE", "BELEGT", "EN USO", "IN USO", "IN GEBRUIK", "UPPTAGEN", "EM USO"},
    {"PRESS A KEY", "\xcd\xc0\xc6\xcc\xc8\xd2\xc5 \xca\xcb\xc0\xc2\xc8\xd8\xd3", "APPUYEZ SUR UNE TOUCHE", "TASTE DRUECKEN", "PULSE UNA TECLA", "PREMI UN TASTO", "DRUK OP EEN TOETS", "TRYCK PA EN TANGENT", "PRESSIONE UMA TECLA"},
    {"MODEL SAVED", "\xcc\xce\xc4\xc5\xcb\xdc \xd1\xce\xd5\xd0\xc0\xcd\xc5\xcd\xc0", "MODELE ENREGISTRE", "MODELL GESPEICHERT", "MODELO GUARDADO", "MODELLO SALVATO", "MODEL OPGESLAGEN", "MODELLEN SPARAD", "MODELO SALVO"},
    {"MODEL NOT SAVED", "\xcc\xce\xc4\xc5\xcb\xdc \xcd\xc5 \xd1\xce\xd5\xd0\xc0\xcd\xc5\xcd\xc0", "MODELE NON ENREGISTRE", "MODELL NICHT GESPEICHERT", "MODELO NO GUARDADO", "MODELLO NON SALVATO", "MODEL NIET OPGESLAGEN", "MODELLEN EJ SPARAD", "MODELO NAO SALVO"},
    {"NO CAR", "\xcd\xc5\xd2 \xcc\xc0\xd8\xc8\xcd\xdb", "PAS DE VOITURE", "KEIN AUTO", "SIN COCHE", "NESSUNA AUTO", "GEEN AUTO", "INGEN BIL", "SEM CARRO"},
    {"VALUE REFUSED", "\xc7\xcd\xc0\xd7\xc5\xcd\xc8\xc5 \xce\xd2\xca\xcb\xce\xcd\xc5\xcd\xce", "VALEUR REFUSEE", "WERT ABGELEHNT", "VALOR RECHAZADO", "VALORE RIFIUTATO", "WAARDE GEWEIGERD", "VARDET AVVISAT", "VALOR RECUSADO"},
};

// Builds one text per language in memory and writes it out whole, so the table of texts in this
// file is the single source for the language files. The first parameter is unnamed because nothing
// is read from it: the output depends only on the table, the language names and outDir. It stays
// in the signature so that the function can be handed to SdRegister below. The result is 0 when
// every file was written and 1 as soon as one write fails.
int makeTranslations(const std::string&, const std::string& outDir) {
  // The index l does two jobs in this loop: it picks the name from kSdLanguageNames and, raised by
  // one, the column of the table. The order of the names must therefore be the order of the
  // translated columns, Russian first and Portuguese last. If one of the two were reordered alone,
  // everything would still compile, but texts would land in the file of another language.
  for (int l = 0; l < kSdLanguages; ++l) {
    // The text is declared inside the loop so that each language starts from a fresh string and
    // carries nothing over from the one before. The leading semicolon sets this line apart from
    // the entries, which start with eng. Beginning with a std::string makes each + a string join,
    // where two plain character pointers could not be added at all.
    std::string text = std::string("; The texts of the game in English and ") + kSdLanguageNames[l] + "\n";
    // Every row becomes one line in every file, in table order, even where the translation equals
    // the English, as with "Demo". With l = 2 the row for "Race" gives eng "Race", then the
    // language name, then "Rennen" from column 3, also in quotes. Column 0 is the English, hence
    // the 1 + l. The texts are copied between the quotes without escaping, so a new text must hold
    // no double quote or line break. A bar, as in "Gear|up", is written as it stands. A row must
    // also have all its columns filled: C++ sets left-out trailing entries to null, and joining a
    // null pointer to a std::string is undefined.
    for (const auto& row : kTexts)
      text += std::string("eng \"") + row[0] + "\" " + kSdLanguageNames[l] + " \"" + row[1 + l] + "\"\n";
    // The language name is used here as the file name and above as the tag in front of each
    // translation, so changing a name changes both together. The data goes out by pointer and
    // length, as single bytes that are already in their final encoding, so no conversion step is
    // needed here. A non-zero result from sdWriteFile ends the whole run at once: languages
    // earlier in the order have been written by then and stay on disk, while later ones are not
    // attempted.
    if (sdWriteFile(outDir + "/foreign/" + kSdLanguageNames[l] + ".xlt", text.data(), text.size()) != 0) return 1;
  }
  // Reached only when the loop has gone through all the languages, so a 0 means that the whole set
  // was written and not just a part of it.
  return 0;
}

// Nothing in this file calls makeTranslations directly. It is handed over here with the name "xlt"
// by the constructor of this object, which runs during the program's static initialisation. The
// object must therefore stay at namespace scope: inside a function it would be constructed only
// when that function ran. Its own name is never used again, and being in the unnamed namespace it
// cannot clash with an object called reg in another source file. The table needs no such start-up
// step, since it is an array of pointers to literals and is ready before any constructor runs.
SdRegister reg("xlt", makeTranslations);

}  // namespace

// Looks up a single text in the same table that the files are made from, so a caller gets the same
// bytes that stand in the language file. It is outside the unnamed namespace so that other source
// files can link to it. The language counts from 0 and leaves out English: sdTranslation(3, "Lap")
// reads column 4 and returns "Vuelta", the Spanish. The pointer leads to a string literal, so it
// stays valid for the whole run and must be neither freed nor written through. Callers have to be
// ready for a null result.
const char* sdTranslation(int language, const std::string& english) {
  // The check has to come before the table is touched, because the column is language + 1. With
  // eight languages the columns run from 0 to 8, so the valid indexes are 0 to 7: an 8 would read
  // column 9, past the end of the row, and a -1 would quietly return the English text from column
  // 0 as if it were a translation.
  if (language < 0 || language >= kSdLanguages) return nullptr;
  // A plain search from the top, which compares the characters and not the addresses, since the
  // left side is a std::string. The match is exact, including case and bars: "Start" and "START"
  // are separate rows with translations of their own, and "Gear|up" is not found as "Gear up". One
  // row has escaped bytes instead of English as its key, the same bytes as its Russian column, and
  // is found only by passing those bytes. Should a key ever be entered twice, the first row would
  // win here, while the written files would hold both lines. The cost grows with the number of
  // rows, and a text that is not in the table costs a full pass.
  for (const auto& row : kTexts)
    if (english == row[0]) return row[1 + language];
  // An unknown text gives the same null as a language out of range, so the caller cannot tell the
  // two apart from the result. There is no fallback to the English: a caller that wants one has to
  // use its own text when it gets null. The result must also be checked before a std::string is
  // made from it, as that is not allowed with a null pointer.
  return nullptr;
}

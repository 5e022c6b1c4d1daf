<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AutostartText</name>
    <message>
        <source>The name of the folder %1 or of the program is not valid UTF-8, which a login entry cannot hold.</source>
        <translation>Der Name des Ordners %1 oder des Programms ist kein gültiges UTF-8, das kann ein Anmeldeeintrag nicht aufnehmen.</translation>
    </message>
    <message>
        <source>The folder&apos;s or the program&apos;s name holds a character a login entry cannot hold.</source>
        <translation>Der Name des Ordners oder des Programms enthält ein Zeichen, das ein Anmeldeeintrag nicht aufnehmen kann.</translation>
    </message>
    <message>
        <source>Cannot create the folder %1.</source>
        <translation>Der Ordner %1 kann nicht angelegt werden.</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>%1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>Cannot remove %1: %2</source>
        <translation>%1 kann nicht entfernt werden: %2</translation>
    </message>
</context>
<context>
    <name>BusInterface</name>
    <message>
        <source>a later command replaced it before it was sent</source>
        <translation>ein späterer Befehl hat ihn ersetzt, bevor er gesendet wurde</translation>
    </message>
    <message>
        <source>Tolvane closed before the charger answered</source>
        <translation>Tolvane wurde beendet, bevor die Ladestation antwortete</translation>
    </message>
    <message>
        <source>no session bus: %1</source>
        <translation>kein Sitzungsbus: %1</translation>
    </message>
    <message>
        <source>%1 is taken on the session bus</source>
        <translation>%1 ist auf dem Sitzungsbus schon vergeben</translation>
    </message>
    <message>
        <source>%1 is taken on the session bus: %2</source>
        <translation>%1 ist auf dem Sitzungsbus schon vergeben: %2</translation>
    </message>
    <message>
        <source>no charger is set in this Tolvane</source>
        <translation>in diesem Tolvane ist keine Ladestation eingestellt</translation>
    </message>
    <message>
        <source>no Start went out</source>
        <translation>kein Start gesendet</translation>
    </message>
    <message>
        <source>no Stop went out</source>
        <translation>kein Stopp gesendet</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is no limit: %2</source>
        <translation>„%1“ ist kein Limit: %2</translation>
    </message>
    <message>
        <source>no Start for the limit &apos;%1&apos; went out</source>
        <translation>kein Start für das Limit „%1“ gesendet</translation>
    </message>
    <message>
        <source>no PIN for %1 can be read from the keyring; nothing was sent. Enter it once in the settings with that charger</source>
        <translation>für %1 kann keine PIN aus dem Schlüsselbund gelesen werden; nichts wurde gesendet. Einmal in den Einstellungen mit dieser Ladestation eingeben</translation>
    </message>
    <message>
        <source>no readings came within %1 seconds</source>
        <translation>innerhalb von %1 Sekunden kamen keine Messwerte</translation>
    </message>
    <message>
        <source>no PIN for %1 can be read from the keyring: %2; nothing was sent</source>
        <translation>für %1 kann keine PIN aus dem Schlüsselbund gelesen werden: %2; nichts wurde gesendet</translation>
    </message>
</context>
<context>
    <name>Charge</name>
    <message>
        <source>Start accepted at %1</source>
        <translation>Start angenommen um %1</translation>
    </message>
    <message>
        <source>Stop accepted at %1</source>
        <translation>Stopp angenommen um %1</translation>
    </message>
    <message>
        <source>Start failed at %1: %2</source>
        <translation>Start fehlgeschlagen um %1: %2</translation>
    </message>
    <message>
        <source>Stop failed at %1: %2</source>
        <translation>Stopp fehlgeschlagen um %1: %2</translation>
    </message>
    <message>
        <source>The energy limit cannot count</source>
        <translation>Das Energielimit kann nicht zählen</translation>
    </message>
    <message>
        <source>The energy limit could not count for two minutes (%1); charging was stopped.</source>
        <translation>Das Energielimit konnte zwei Minuten lang nicht zählen (%1); das Laden wurde beendet.</translation>
    </message>
    <message>
        <source>Charger reachable again</source>
        <translation>Ladestation wieder erreichbar</translation>
    </message>
    <message>
        <source>Charger unreachable</source>
        <translation>Ladestation nicht erreichbar</translation>
    </message>
    <message>
        <source>The timed charge cannot be watched: %1.</source>
        <translation>Das Laden mit Limit kann nicht überwacht werden: %1.</translation>
    </message>
    <message>
        <source>Ready by a time</source>
        <translation>Fertig bis zu einer Uhrzeit</translation>
    </message>
    <message>
        <source>Stop not confirmed: %1. Trying again every 5 seconds.</source>
        <translation>Stopp nicht bestätigt: %1. Neuer Versuch alle 5 Sekunden.</translation>
    </message>
    <message>
        <source>Still charging after Stop</source>
        <translation>Lädt nach dem Stopp weiter</translation>
    </message>
    <message>
        <source>Stop not confirmed</source>
        <translation>Stopp nicht bestätigt</translation>
    </message>
    <message>
        <source>%1 left</source>
        <translation>noch %1</translation>
    </message>
    <message>
        <source>still charging after Stop</source>
        <translation>lädt nach dem Stopp weiter</translation>
    </message>
    <message>
        <source>charging</source>
        <translation>lädt</translation>
    </message>
</context>
<context>
    <name>ChargeControl</name>
    <message>
        <source>
This session so far: %1</source>
        <translation>
Dieser Ladevorgang bisher: %1</translation>
    </message>
    <message>
        <source>it could not be moved aside</source>
        <translation>sie konnte nicht beiseitegelegt werden</translation>
    </message>
    <message>
        <source>it was kept as %1</source>
        <translation>sie wurde als %1 aufbewahrt</translation>
    </message>
    <message>
        <source>The saved limit could not be read; charging was stopped to be safe.</source>
        <translation>Das gespeicherte Limit konnte nicht gelesen werden; das Laden wurde sicherheitshalber beendet.</translation>
    </message>
    <message>
        <source>The saved limit could not be read</source>
        <translation>Das gespeicherte Limit konnte nicht gelesen werden</translation>
    </message>
    <message>
        <source>%1 (%2); it names no charger to stop.</source>
        <translation>%1 (%2); sie nennt keine Ladestation, die zu stoppen wäre.</translation>
    </message>
    <message>
        <source>The saved limit in %1 could not be read (%2): a Stop was sent to be safe.</source>
        <translation>Das gespeicherte Limit in %1 konnte nicht gelesen werden (%2): Sicherheitshalber wurde ein Stopp gesendet.</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <comment>a note&apos;s charger and summary</comment>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>ChargeHistory</name>
    <message>
        <source>the end of the sessions an earlier run left open</source>
        <translation>das Ende der Ladevorgänge, die ein früherer Lauf offen ließ</translation>
    </message>
    <message>
        <source>the removal of an empty session</source>
        <translation>das Entfernen eines leeren Ladevorgangs</translation>
    </message>
    <message>
        <source>the end of the session of %1</source>
        <translation>das Ende des Ladevorgangs vom %1</translation>
    </message>
    <message>
        <source>the session of %1</source>
        <translation>der Ladevorgang vom %1</translation>
    </message>
    <message>
        <source>the session at %1</source>
        <translation>der Ladevorgang um %1</translation>
    </message>
    <message>
        <source>Recording resumed at %1.</source>
        <translation>Aufzeichnung um %1 fortgesetzt.</translation>
    </message>
    <message>
        <source> What could not be kept meanwhile is lost: %1 minutes of samples, %2 sessions.</source>
        <translation> Was in der Zwischenzeit nicht gespeichert werden konnte, ist verloren: %1 Minuten Messwerte, %2 Ladevorgänge.</translation>
    </message>
    <message>
        <source>Not charging</source>
        <translation>Lädt nicht</translation>
    </message>
    <message>
        <source>Start was accepted at %1, but no current flows. The car may be full, unplugged or waiting for its own schedule.</source>
        <translation>Der Start wurde um %1 angenommen, aber es fließt kein Strom. Das Auto ist vielleicht voll, nicht eingesteckt oder wartet auf seinen eigenen Zeitplan.</translation>
    </message>
    <message>
        <source>the start of the session at %1</source>
        <translation>der Beginn des Ladevorgangs um %1</translation>
    </message>
    <message>
        <source>the minute to %1</source>
        <translation>die Minute bis %1</translation>
    </message>
    <message>
        <source>Charging ended</source>
        <translation>Laden beendet</translation>
    </message>
    <message>
        <source>%1 kWh in %2. The charger stopped by itself.</source>
        <translation>%1 kWh in %2. Die Ladestation hat von selbst aufgehört.</translation>
    </message>
    <message>
        <source>Not recorded: %1 (%2).</source>
        <translation>Nicht aufgezeichnet: %1 (%2).</translation>
    </message>
    <message>
        <source>%1 is being checked; its sessions show once that is done.</source>
        <translation>%1 wird geprüft; die Ladevorgänge erscheinen, sobald das erledigt ist.</translation>
    </message>
    <message>
        <source>%1 could not be read (%2). It was kept as %3 and a new history was started.</source>
        <translation>%1 konnte nicht gelesen werden (%2). Die Datei wurde als %3 aufbewahrt und ein neuer Ladeverlauf begonnen.</translation>
    </message>
    <message>
        <source>%1. It is left as it is, and no charging is recorded until that version runs again.</source>
        <translation>%1. Die Datei bleibt, wie sie ist, und es wird nichts aufgezeichnet, bis diese Version wieder läuft.</translation>
    </message>
    <message>
        <source>The charging history cannot be recorded in %1: %2.</source>
        <translation>Der Ladeverlauf kann nicht in %1 aufgezeichnet werden: %2.</translation>
    </message>
    <message>
        <source>It is tried again every minute; what charges meanwhile is kept until then.</source>
        <translation>Es wird jede Minute erneut versucht; was inzwischen geladen wird, wird bis dahin aufbewahrt.</translation>
    </message>
    <message>
        <source> Beyond a day of samples and %1 sessions it is lost: %2 minutes of samples, %3 sessions so far.</source>
        <translation> Über einen Tag Messwerte und %1 Ladevorgänge hinaus geht es verloren: bisher %2 Minuten Messwerte, %3 Ladevorgänge.</translation>
    </message>
    <message>
        <source>The tariff could not be kept in %1: %2.</source>
        <translation>Der Tarif konnte nicht in %1 gespeichert werden: %2.</translation>
    </message>
    <message>
        <source>d MMM HH:mm</source>
        <extracomment>Qt&apos;s date format for a session&apos;s start in a message.</extracomment>
        <translation>d. MMM HH:mm</translation>
    </message>
    <message>
        <source>The price feed could not be kept in %1: %2.</source>
        <translation>Die Preisquelle konnte nicht in %1 gespeichert werden: %2.</translation>
    </message>
    <message>
        <source>The prices could not be kept in %1: %2.</source>
        <translation>Die Preise konnten nicht in %1 gespeichert werden: %2.</translation>
    </message>
</context>
<context>
    <name>CloseFlow</name>
    <message>
        <source> and </source>
        <translation> und </translation>
    </message>
    <message>
        <source>The charger has not confirmed the Stop: it answered &quot;%1&quot;. If Tolvane closes now, it sends the Stop again at its next start.</source>
        <translation>Die Ladestation hat den Stopp nicht bestätigt: Sie antwortete „%1“. Wird Tolvane jetzt beendet, sendet es den Stopp beim nächsten Start erneut.</translation>
    </message>
    <message>
        <source>%1 have not confirmed the Stop: the last answer was &quot;%2&quot;. If Tolvane closes now, it sends the Stop again at its next start.</source>
        <translation>%1 haben den Stopp nicht bestätigt: Die letzte Antwort war „%2“. Wird Tolvane jetzt beendet, sendet es den Stopp beim nächsten Start erneut.</translation>
    </message>
    <message>
        <source>%1 has not confirmed the Stop: the last answer was &quot;%2&quot;. If Tolvane closes now, it sends the Stop again at its next start.</source>
        <translation>%1 hat den Stopp nicht bestätigt: Die letzte Antwort war „%2“. Wird Tolvane jetzt beendet, sendet es den Stopp beim nächsten Start erneut.</translation>
    </message>
    <message>
        <source>%1 (%2 left)</source>
        <translation>%1 (noch %2)</translation>
    </message>
    <message>
        <source>A timed charge has %1 left. If Tolvane closes now, the charger keeps charging until Tolvane is started again.</source>
        <translation>Ein Laden mit Limit hat noch %1. Wird Tolvane jetzt beendet, lädt die Ladestation weiter, bis Tolvane wieder gestartet wird.</translation>
    </message>
    <message>
        <source>A timed charge runs on %1. If Tolvane closes now, that charger keeps charging until Tolvane is started again.</source>
        <translation>Laden mit Limit läuft an %1. Wird Tolvane jetzt beendet, lädt diese Ladestation weiter, bis Tolvane wieder gestartet wird.</translation>
    </message>
    <message>
        <source>Timed charges run on %1. If Tolvane closes now, the chargers keep charging until Tolvane is started again.</source>
        <translation>Laden mit Limit läuft an %1. Wird Tolvane jetzt beendet, laden die Ladestationen weiter, bis Tolvane wieder gestartet wird.</translation>
    </message>
    <message>
        <source>Close when stopped</source>
        <translation>Nach dem Stopp schließen</translation>
    </message>
    <message>
        <source>Close now</source>
        <translation>Jetzt schließen</translation>
    </message>
    <message>
        <source>Stop charging and close</source>
        <translation>Laden beenden und schließen</translation>
    </message>
    <message>
        <source>Close and keep charging</source>
        <translation>Schließen und weiterladen</translation>
    </message>
</context>
<context>
    <name>CommandText</name>
    <message>
        <source>%1: %2
Try &apos;%1 --help&apos;.</source>
        <translation>%1: %2
Siehe „%1 --help“.</translation>
    </message>
    <message>
        <source>Watches an electric-vehicle charger on an always-on-top strip.
Without options, shows the strip for the charger named in config.txt in the
working folder. With one of --start, --stop, --charge, --status or
--export-history, does that and ends: through the Tolvane running in this
folder, or on its own when none runs. The PIN always comes from the keyring.
Exit code 0 when done, 1 when the charger refused or could not be reached
(the reason goes to standard error), 2 for a bad argument.</source>
        <translation>Beobachtet eine Ladestation für Elektroautos in einer Leiste, die immer oben
bleibt. Ohne Optionen zeigt es die Leiste für die Ladestation, die config.txt
im Arbeitsordner nennt. Mit --start, --stop, --charge, --status oder
--export-history tut es das und endet: über das Tolvane, das in diesem Ordner
läuft, oder selbst, wenn keines läuft. Die PIN kommt immer aus dem
Schlüsselbund. Exit-Code 0 wenn erledigt, 1 wenn die Ladestation ablehnte oder
nicht erreichbar war (der Grund geht auf die Standardfehlerausgabe), 2 bei
einem falschen Argument.</translation>
    </message>
    <message>
        <source>Show this help.</source>
        <translation>Diese Hilfe anzeigen.</translation>
    </message>
    <message>
        <source>Start charging.</source>
        <translation>Laden starten.</translation>
    </message>
    <message>
        <source>Stop charging.</source>
        <translation>Laden beenden.</translation>
    </message>
    <message>
        <source>Print the readings; from the running Tolvane also the limit, what is left and the last command&apos;s outcome.</source>
        <translation>Die Messwerte ausgeben; vom laufenden Tolvane auch das Limit, was noch bleibt und das Ergebnis des letzten Befehls.</translation>
    </message>
    <message>
        <source>With --status: print them as JSON.</source>
        <translation>Mit --status: als JSON ausgeben.</translation>
    </message>
    <message>
        <source>Write the charging history to FILE as CSV.</source>
        <translation>Den Ladeverlauf als CSV in FILE schreiben.</translation>
    </message>
    <message>
        <source>Set the tariff from --from&apos;s day on: &quot;EUR 0.12 23:00-07:00, 0.30 + 9.90/month&quot;. Alone: print the tariffs kept and the days they hold from.</source>
        <translation>Den Tarif ab dem Tag von --from setzen: &quot;EUR 0.12 23:00-07:00, 0.30 + 9.90/month&quot;. Allein: die gespeicherten Tarife und ihre Starttage ausgeben.</translation>
    </message>
    <message>
        <source>Print the tariffs kept.</source>
        <translation>Die gespeicherten Tarife ausgeben.</translation>
    </message>
    <message>
        <source>Write what a month of charging cost, with --pdf FILE and/or --csv FILE.</source>
        <translation>Ausgeben, was ein Monat Laden gekostet hat, mit --pdf FILE und/oder --csv FILE.</translation>
    </message>
    <message>
        <source>With --report: the printable A4 report.</source>
        <translation>Mit --report: der druckbare A4-Bericht.</translation>
    </message>
    <message>
        <source>With --report: the month&apos;s sessions as CSV.</source>
        <translation>Mit --report: die Ladevorgänge des Monats als CSV.</translation>
    </message>
    <message>
        <source>Started from the desktop&apos;s menu.</source>
        <translation>Aus dem Menü des Desktops gestartet.</translation>
    </message>
    <message>
        <source>Usage: %1 [options]</source>
        <translation>Aufruf: %1 [Optionen]</translation>
    </message>
    <message>
        <source>unexpected argument &apos;%1&apos;</source>
        <translation>unerwartetes Argument „%1“</translation>
    </message>
    <message>
        <source>--json goes with --status only</source>
        <translation>--json gehört nur zu --status</translation>
    </message>
    <message>
        <source>give --charge only once</source>
        <translation>--charge nur einmal angeben</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is no limit: %2</source>
        <translation>„%1“ ist kein Limit: %2</translation>
    </message>
    <message>
        <source>--export-history needs a file name</source>
        <translation>--export-history braucht einen Dateinamen</translation>
    </message>
    <message>
        <source>give --export-history only once</source>
        <translation>--export-history nur einmal angeben</translation>
    </message>
    <message>
        <source>--pdf and --csv go with --report only</source>
        <translation>--pdf und --csv gehören nur zu --report</translation>
    </message>
    <message>
        <source>--tariff: %1</source>
        <translation>--tariff: %1</translation>
    </message>
    <message>
        <source>--from takes a day as 2025-03-01, not &apos;%1&apos;</source>
        <translation>--from nimmt einen Tag wie 2025-03-01, nicht „%1“</translation>
    </message>
    <message>
        <source>--report takes a month as 2025-03, not &apos;%1&apos;</source>
        <translation>--report nimmt einen Monat wie 2025-03, nicht „%1“</translation>
    </message>
    <message>
        <source>--report needs --pdf FILE or --csv FILE</source>
        <translation>--report braucht --pdf FILE oder --csv FILE</translation>
    </message>
    <message>
        <source>Charge until a limit, through the running Tolvane: minutes (45), energy (10 kWh), a clock time (06:30) or an amount by a time (20 kWh by 07:00).</source>
        <translation>Bis zu einem Limit laden, über das laufende Tolvane: Minuten (45), Energie (10 kWh), eine Uhrzeit (06:30) oder eine Menge bis zu einer Uhrzeit (20 kWh by 07:00).</translation>
    </message>
    <message>
        <source>--charge needs a limit: minutes (45), energy (10 kWh), a clock time (06:30) or an amount by a time (20 kWh by 07:00)</source>
        <translation>--charge braucht ein Limit: Minuten (45), Energie (10 kWh), eine Uhrzeit (06:30) oder eine Menge bis zu einer Uhrzeit (20 kWh by 07:00)</translation>
    </message>
    <message>
        <source>With --start, --stop, --charge or --status: the charger to ask, instead of the one config.txt names. With --report: that charger&apos;s sessions only.</source>
        <translation>Mit --start, --stop, --charge oder --status: die zu fragende Ladestation statt der in config.txt genannten. Mit --report: nur die Sitzungen dieser Ladestation.</translation>
    </message>
    <message>
        <source>--charger needs a name, and goes with --start, --stop, --charge, --status or --report</source>
        <translation>--charger braucht einen Namen und gehört zu --start, --stop, --charge, --status oder --report</translation>
    </message>
    <message>
        <source>Fetch market prices from --from&apos;s day on from SOURCE: energy-charts:DE-LU, nordpool:SE3:SEK, energidataservice:DK1, octopus:AGILE-24-10-01:C or json:URL ...; @BASE_URL after it names another server. Alone: print the feeds kept and the days whose prices are missing.</source>
        <translation>Börsenpreise ab dem Tag von --from aus SOURCE holen: energy-charts:DE-LU, nordpool:SE3:SEK, energidataservice:DK1, octopus:AGILE-24-10-01:C oder json:URL ...; @BASE_URL dahinter nennt einen anderen Server. Allein: die gespeicherten Preisquellen und die Tage ohne Preise ausgeben.</translation>
    </message>
    <message>
        <source>With --tariff or --prices: the local day it holds from (default: today).</source>
        <translation>Mit --tariff oder --prices: der Tag (Ortszeit), ab dem es gilt (Vorgabe: heute).</translation>
    </message>
    <message>
        <source>Print the price feeds kept.</source>
        <translation>Die gespeicherten Preisquellen ausgeben.</translation>
    </message>
    <message>
        <source>give only one of --start, --stop, --charge, --status, --export-history, --tariff, --prices and --report</source>
        <translation>nur eines von --start, --stop, --charge, --status, --export-history, --tariff, --prices und --report angeben</translation>
    </message>
    <message>
        <source>--from goes with --tariff TEXT or --prices SOURCE only</source>
        <translation>--from gehört nur zu --tariff TEXT oder --prices SOURCE</translation>
    </message>
    <message>
        <source>--prices: %1</source>
        <translation>--prices: %1</translation>
    </message>
</context>
<context>
    <name>ConfigText</name>
    <message>
        <source>No mapping for the Unicode character exists in the target multi-byte code page</source>
        <translation>Für das Unicode-Zeichen gibt es keine Entsprechung in der Ziel-Codepage</translation>
    </message>
    <message>
        <source>Cannot open file &quot;%1&quot;. %2</source>
        <translation>Die Datei „%1“ kann nicht geöffnet werden. %2</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is too large for settings</source>
        <translation>Die Datei „%1“ ist für Einstellungen zu groß</translation>
    </message>
    <message>
        <source>A line of &quot;%1&quot; is too long for settings</source>
        <translation>Eine Zeile von „%1“ ist für Einstellungen zu lang</translation>
    </message>
    <message>
        <source>the PIN of &quot;%1&quot; is kept only in config.txt, and the keyring could not take it over: %2</source>
        <translation>die PIN von „%1“ steht nur in config.txt, und der Schlüsselbund konnte sie nicht übernehmen: %2</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid integer value</source>
        <translation>„%1“ ist keine gültige ganze Zahl</translation>
    </message>
</context>
<context>
    <name>EnergyText</name>
    <message>
        <source>1 minute</source>
        <translation>1 Minute</translation>
    </message>
    <message>
        <source>%1 minutes</source>
        <translation>%1 Minuten</translation>
    </message>
    <message>
        <source>%1 hours</source>
        <translation>%1 Stunden</translation>
    </message>
    <message>
        <source>no energy reading came</source>
        <translation>es kam kein Energiewert</translation>
    </message>
    <message>
        <source>the energy reading is not a number</source>
        <translation>der Energiewert ist keine Zahl</translation>
    </message>
    <message>
        <source>the meter fell from %1 to %2 kWh; the next reading tells a reset from a bad one</source>
        <translation>der Zähler fiel von %1 auf %2 kWh; der nächste Wert zeigt, ob er zurückgesetzt wurde oder der Wert falsch war</translation>
    </message>
    <message>
        <source>the meter rose from %1 to %2 kWh, more than the charger could have delivered; the next reading must confirm it</source>
        <translation>der Zähler stieg von %1 auf %2 kWh, mehr als die Ladestation liefern konnte; der nächste Wert muss das bestätigen</translation>
    </message>
    <message>
        <source>kWh left %1</source>
        <translation>Noch %1 kWh</translation>
    </message>
    <message>
        <source>Charging stops after %1 kWh: %2 added</source>
        <translation>Laden endet nach %1 kWh: %2 geladen</translation>
    </message>
    <message>
        <source>, about %1 left at %2 kW</source>
        <translation>, noch etwa %1 bei %2 kW</translation>
    </message>
    <message>
        <source>
Energy charged while Tolvane was closed could not be counted.</source>
        <translation>
Energie, die geladen wurde, während Tolvane geschlossen war, konnte nicht gezählt werden.</translation>
    </message>
</context>
<context>
    <name>ErrorText</name>
    <message>
        <source>Unknown exception</source>
        <translation>Unbekannte Ausnahme</translation>
    </message>
    <message>
        <source>Exception %1 in module %2 at %3.
%4</source>
        <translation>Ausnahme %1 in Modul %2 bei %3.
%4</translation>
    </message>
    <message>
        <source>Application Error</source>
        <translation>Anwendungsfehler</translation>
    </message>
</context>
<context>
    <name>FileText</name>
    <message>
        <source>It is a folder, not a regular file</source>
        <translation>Es ist ein Ordner, keine normale Datei</translation>
    </message>
    <message>
        <source>It is a pipe, not a regular file</source>
        <translation>Es ist eine Pipe, keine normale Datei</translation>
    </message>
    <message>
        <source>It is a device, not a regular file</source>
        <translation>Es ist ein Gerät, keine normale Datei</translation>
    </message>
    <message>
        <source>It is a socket, not a regular file</source>
        <translation>Es ist ein Socket, keine normale Datei</translation>
    </message>
    <message>
        <source>It is not a regular file</source>
        <translation>Es ist keine normale Datei</translation>
    </message>
    <message>
        <source>Cannot write to standard output. %1</source>
        <translation>In die Standardausgabe kann nicht geschrieben werden. %1</translation>
    </message>
    <message>
        <source>Cannot create file &quot;%1&quot;. %2</source>
        <translation>Die Datei „%1“ kann nicht angelegt werden. %2</translation>
    </message>
    <message>
        <source>Stream write error</source>
        <translation>Schreibfehler</translation>
    </message>
    <message>
        <source>Cannot remove file &quot;%1&quot;.</source>
        <translation>Die Datei „%1“ kann nicht entfernt werden.</translation>
    </message>
    <message>
        <source>The saved limits would take %1 bytes, more than %2 can hold; nothing was saved.</source>
        <translation>Die gespeicherten Limits bräuchten %1 Bytes, mehr als %2 fassen kann; nichts wurde gespeichert.</translation>
    </message>
</context>
<context>
    <name>HandOverText</name>
    <message>
        <source>no session bus: %1</source>
        <translation>kein Sitzungsbus: %1</translation>
    </message>
    <message>
        <source>it is not on the session bus as %1</source>
        <translation>es ist nicht als %1 auf dem Sitzungsbus</translation>
    </message>
    <message>
        <source>not polled yet</source>
        <translation>noch nicht abgefragt</translation>
    </message>
    <message>
        <source>the last poll got none (see the strip)</source>
        <translation>die letzte Abfrage brachte keinen Wert (siehe Leiste)</translation>
    </message>
    <message>
        <source>it did not answer within %1 seconds</source>
        <translation>es antwortete nicht innerhalb von %1 Sekunden</translation>
    </message>
    <message>
        <source>tolvane: the Tolvane running in %1 cannot be asked: %2; polling the charger directly</source>
        <translation>tolvane: das in %1 laufende Tolvane kann nicht gefragt werden: %2; die Ladestation wird direkt abgefragt</translation>
    </message>
    <message>
        <source>tolvane: the Tolvane running in %1 cannot be reached: %2; see its strip for the outcome</source>
        <translation>tolvane: das in %1 laufende Tolvane ist nicht erreichbar: %2; das Ergebnis zeigt seine Leiste</translation>
    </message>
    <message>
        <source>tolvane: the Tolvane running in %1 cannot be reached: %2; nothing was sent</source>
        <translation>tolvane: das in %1 laufende Tolvane ist nicht erreichbar: %2; es wurde nichts gesendet</translation>
    </message>
</context>
<context>
    <name>HistoryText</name>
    <message>
        <source>Could not write %1: %2.</source>
        <translation>%1 konnte nicht geschrieben werden: %2.</translation>
    </message>
    <message>
        <source>to standard output</source>
        <translation>in die Standardausgabe</translation>
    </message>
    <message>
        <source>The range ends before it starts.</source>
        <translation>Der Zeitraum endet, bevor er beginnt.</translation>
    </message>
    <message>
        <source>Cannot read the charging history: %1.</source>
        <translation>Der Ladeverlauf kann nicht gelesen werden: %1.</translation>
    </message>
    <message>
        <source>Stop clicked</source>
        <translation>Stopp geklickt</translation>
    </message>
    <message>
        <source>Timer</source>
        <translation>Timer</translation>
    </message>
    <message>
        <source>Energy limit</source>
        <translation>Energielimit</translation>
    </message>
    <message>
        <source>Stop time</source>
        <translation>Endzeit</translation>
    </message>
    <message>
        <source>The charger stopped</source>
        <translation>Ladestation selbst</translation>
    </message>
    <message>
        <source>Tolvane was not running</source>
        <translation>Tolvane lief nicht</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>%1 h %2 min</source>
        <translation>%1 h %2 min</translation>
    </message>
    <message>
        <source>unknown error</source>
        <translation>unbekannter Fehler</translation>
    </message>
    <message>
        <source>the SQLite driver of Qt SQL is not installed</source>
        <translation>der SQLite-Treiber von Qt SQL ist nicht installiert</translation>
    </message>
    <message>
        <source>%1 was written by a newer Tolvane (schema %2; this one knows %3)</source>
        <translation>%1 wurde von einem neueren Tolvane geschrieben (Schema %2; dieses kennt %3)</translation>
    </message>
    <message>
        <source>%1 is damaged and could not be renamed</source>
        <translation>%1 ist beschädigt und konnte nicht umbenannt werden</translation>
    </message>
    <message>
        <source>the file cannot be written (%1)</source>
        <translation>die Datei kann nicht geschrieben werden (%1)</translation>
    </message>
    <message>
        <source>its folder cannot be written (%1)</source>
        <translation>ihr Ordner kann nicht beschrieben werden (%1)</translation>
    </message>
    <message>
        <source>%1 does not exist</source>
        <translation>%1 existiert nicht</translation>
    </message>
    <message>
        <source>%1 is damaged: %2</source>
        <translation>%1 ist beschädigt: %2</translation>
    </message>
    <message>
        <source>%1 holds no charging history</source>
        <translation>%1 enthält keinen Ladeverlauf</translation>
    </message>
    <message>
        <source>Planned pause</source>
        <translation>Geplante Pause</translation>
    </message>
    <message>
        <source>The charging history has no session of charger &apos;%1&apos;.</source>
        <translation>Der Ladeverlauf hat keine Sitzung der Ladestation „%1“.</translation>
    </message>
    <message>
        <source>The charging history has no session of charger &apos;%1&apos;; it knows %2.</source>
        <translation>Der Ladeverlauf hat keine Sitzung der Ladestation „%1“; er kennt %2.</translation>
    </message>
    <message>
        <source>a market tariff needs a price feed, and none is set</source>
        <translation>ein Börsentarif braucht eine Preisquelle, und keine ist eingestellt</translation>
    </message>
</context>
<context>
    <name>HistoryWindow</name>
    <message>
        <source>Charging history</source>
        <translation>Ladeverlauf</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Start–end</source>
        <translation>Beginn–Ende</translation>
    </message>
    <message>
        <source>kWh</source>
        <translation>kWh</translation>
    </message>
    <message>
        <source>Charging</source>
        <translation>Ladedauer</translation>
    </message>
    <message>
        <source>Ended by</source>
        <translation>Beendet durch</translation>
    </message>
    <message>
        <source>Cost</source>
        <translation>Kosten</translation>
    </message>
    <message>
        <source>Per kWh</source>
        <translation>Pro kWh</translation>
    </message>
    <message>
        <source>Month</source>
        <translation>Monat</translation>
    </message>
    <message>
        <source>Sessions</source>
        <translation>Ladevorgänge</translation>
    </message>
    <message>
        <source>Only sessions from</source>
        <translation>Nur Ladevorgänge von</translation>
    </message>
    <message>
        <source>yyyy-MM-dd</source>
        <translation>yyyy-MM-dd</translation>
    </message>
    <message>
        <source>to</source>
        <translation>bis</translation>
    </message>
    <message>
        <source>Export…</source>
        <translation>Exportieren…</translation>
    </message>
    <message>
        <source>Report…</source>
        <translation>Bericht…</translation>
    </message>
    <message>
        <source>A printable PDF of the selected month&apos;s costs</source>
        <translation>Ein druckbares PDF mit den Kosten des gewählten Monats</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>charging</source>
        <translation>lädt</translation>
    </message>
    <message>
        <source>Readings were missing for more than a minute.</source>
        <translation>Messwerte fehlten länger als eine Minute.</translation>
    </message>
    <message>
        <source>Save as</source>
        <translation>Speichern unter</translation>
    </message>
    <message>
        <source>PDF files (*.pdf)</source>
        <translation>PDF-Dateien (*.pdf)</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>CSV-Dateien (*.csv)</translation>
    </message>
    <message>
        <source>Exported to %1.</source>
        <translation>Exportiert nach %1.</translation>
    </message>
    <message>
        <source>Charger:</source>
        <translation>Ladestation:</translation>
    </message>
    <message>
        <source>The sessions, months and report of one charger, or of all</source>
        <translation>Die Sitzungen, Monate und der Bericht einer Ladestation oder aller</translation>
    </message>
    <message>
        <source>All chargers</source>
        <translation>Alle Ladestationen</translation>
    </message>
    <message>
        <source>Charger</source>
        <translation>Ladestation</translation>
    </message>
    <message>
        <source>Priced up to %1; the market prices after it are not known yet.</source>
        <translation>Berechnet bis %1; die Marktpreise danach sind noch nicht bekannt.</translation>
    </message>
    <message>
        <source>Some minutes are not priced yet: their market prices are not known.</source>
        <translation>Einige Minuten sind noch nicht berechnet: ihre Marktpreise sind nicht bekannt.</translation>
    </message>
</context>
<context>
    <name>LimitText</name>
    <message>
        <source>The energy must be more than 0 kWh.</source>
        <translation>Die Energie muss mehr als 0 kWh sein.</translation>
    </message>
    <message>
        <source>An energy is a number and kWh, such as 10 kWh or 7,5 kWh.</source>
        <translation>Eine Energie ist eine Zahl mit kWh, wie 10 kWh oder 7,5 kWh.</translation>
    </message>
    <message>
        <source>The energy can be at most 1000 kWh.</source>
        <translation>Die Energie darf höchstens 1000 kWh sein.</translation>
    </message>
    <message>
        <source>A clock time runs from 00:00 to 23:59.</source>
        <translation>Eine Uhrzeit liegt zwischen 00:00 und 23:59.</translation>
    </message>
    <message>
        <source>A clock time has two digits after the colon, as in 6:05.</source>
        <translation>Eine Uhrzeit hat zwei Ziffern nach dem Doppelpunkt, wie 6:05.</translation>
    </message>
    <message>
        <source>Before by comes an energy in kWh, such as 20 kWh by 07:00.</source>
        <translation>Vor „by“ steht eine Energie in kWh, wie 20 kWh by 07:00.</translation>
    </message>
    <message>
        <source>After by comes a clock time in 24 hours, such as 20 kWh by 07:00.</source>
        <translation>Nach „by“ steht eine Uhrzeit im 24-Stunden-Format, wie 20 kWh by 07:00.</translation>
    </message>
    <message>
        <source>Write the clock time in 24 hours, such as 18:30.</source>
        <translation>Die Uhrzeit im 24-Stunden-Format schreiben, wie 18:30.</translation>
    </message>
    <message>
        <source>Type the minutes as a whole number alone, such as 90.</source>
        <translation>Die Minuten als ganze Zahl allein eingeben, wie 90.</translation>
    </message>
    <message>
        <source>An energy is written in kWh, such as 10 kWh.</source>
        <translation>Eine Energie wird in kWh geschrieben, wie 10 kWh.</translation>
    </message>
    <message>
        <source>Minutes are a whole number; for an energy write %1 kWh, for a clock time %2:%3.</source>
        <translation>Minuten sind eine ganze Zahl; für eine Energie %1 kWh schreiben, für eine Uhrzeit %2:%3.</translation>
    </message>
    <message>
        <source>Minutes are a whole number; for an energy write %1 kWh.</source>
        <translation>Minuten sind eine ganze Zahl; für eine Energie %1 kWh schreiben.</translation>
    </message>
    <message>
        <source>Nothing may follow the minutes, not even a blank.</source>
        <translation>Nach den Minuten darf nichts folgen, auch kein Leerzeichen.</translation>
    </message>
    <message>
        <source>That is too many minutes.</source>
        <translation>Das sind zu viele Minuten.</translation>
    </message>
    <message>
        <source>Charge for 1 minute</source>
        <translation>1 Minute laden</translation>
    </message>
    <message>
        <source>Charge for %1 minutes</source>
        <translation>%1 Minuten laden</translation>
    </message>
    <message>
        <source>Charge until %1 kWh are added</source>
        <translation>Laden, bis %1 kWh geladen sind</translation>
    </message>
    <message>
        <source>Charge until %1</source>
        <translation>Laden bis %1</translation>
    </message>
    <message>
        <source>Add %1 kWh by %2</source>
        <translation>%1 kWh bis %2 laden</translation>
    </message>
    <message>
        <source>Type a number of minutes, an energy such as 10 kWh, a clock time such as 06:30, or an amount by a time such as 20 kWh by 07:00.</source>
        <translation>Minuten, eine Energiemenge wie 10 kWh, eine Uhrzeit wie 06:30 oder eine Menge bis zu einer Uhrzeit wie 20 kWh by 07:00 eingeben.</translation>
    </message>
</context>
<context>
    <name>LimitWords</name>
    <message>
        <source>Minutes left %1</source>
        <translation>Minuten übrig: %1</translation>
    </message>
    <message>
        <source>kWh left unknown</source>
        <translation>Verbleibende kWh unbekannt</translation>
    </message>
    <message>
        <source>Charging stops at %1</source>
        <translation>Laden endet um %1</translation>
    </message>
    <message>
        <source>Charging stops after %1 kWh</source>
        <translation>Laden endet nach %1 kWh</translation>
    </message>
    <message>
        <source>Not ready by %1; charging goes on until the amount.</source>
        <translation>Nicht fertig bis %1; das Laden geht bis zur vollen Menge weiter.</translation>
    </message>
    <message numerus="yes">
        <source>%n minutes</source>
        <translation>
            <numerusform>%n Minute</numerusform>
            <numerusform>%n Minuten</numerusform>
        </translation>
    </message>
    <message>
        <source>The energy limit cannot count: %1. Charging stops in two minutes unless counting resumes.</source>
        <translation>Das Energielimit kann nicht zählen: %1. Das Laden endet in zwei Minuten, wenn es nicht wieder zählt.</translation>
    </message>
    <message>
        <source>Start not confirmed: %1. The limit counts once current flows.</source>
        <translation>Start nicht bestätigt: %1. Das Limit zählt, sobald Strom fließt.</translation>
    </message>
    <message>
        <source>%1 kWh added.</source>
        <translation>%1 kWh geladen.</translation>
    </message>
    <message>
        <source>The stop time %1 passed while Tolvane was closed; stopped at %2.</source>
        <translation>Die Endzeit %1 verstrich, während Tolvane geschlossen war; beendet um %2.</translation>
    </message>
    <message>
        <source>Stop time %1 reached.</source>
        <translation>Endzeit %1 erreicht.</translation>
    </message>
    <message>
        <source>Not ready by %1: %2 kWh still to add; charging goes on.</source>
        <translation>Nicht fertig bis %1: noch %2 kWh zu laden; das Laden geht weiter.</translation>
    </message>
    <message>
        <source>Not ready by %1: %2 kWh still to add; the charger did not start in time.</source>
        <translation>Nicht fertig bis %1: noch %2 kWh zu laden; die Ladestation startete nicht rechtzeitig.</translation>
    </message>
    <message>
        <source>A planned charge was missed while the computer slept or Tolvane was closed; it starts now.</source>
        <translation>Ein geplantes Laden wurde verpasst, während der Computer schlief oder Tolvane geschlossen war; es beginnt jetzt.</translation>
    </message>
</context>
<context>
    <name>PinText</name>
    <message>
        <source>the keyring did not answer within %1 seconds</source>
        <translation>der Schlüsselbund antwortete nicht innerhalb von %1 Sekunden</translation>
    </message>
    <message>
        <source>the keyring answered &quot;%1&quot;</source>
        <translation>der Schlüsselbund antwortete „%1“</translation>
    </message>
    <message>
        <source>Cannot store the PIN: %1</source>
        <translation>Die PIN kann nicht gespeichert werden: %1</translation>
    </message>
</context>
<context>
    <name>PlanText</name>
    <message>
        <source> and </source>
        <translation> und </translation>
    </message>
    <message>
        <source>Charges %1, ready by %2</source>
        <translation>Lädt %1, fertig um %2</translation>
    </message>
    <message>
        <source>, about %1 %2</source>
        <translation>, etwa %1 %2</translation>
    </message>
    <message>
        <source>Waiting for tomorrow&apos;s prices, usually published about %1</source>
        <translation>Wartet auf die Preise von morgen, meist gegen %1 veröffentlicht</translation>
    </message>
    <message>
        <source>Waiting for market prices</source>
        <translation>Wartet auf die Marktpreise</translation>
    </message>
    <message>
        <source>; planned by %1 at the latest</source>
        <translation>; spätestens um %1 geplant</translation>
    </message>
    <message>
        <source>; meanwhile charges %1</source>
        <translation>; lädt bis dahin %1</translation>
    </message>
</context>
<context>
    <name>PowerCurve</name>
    <message>
        <source>No power readings for this session</source>
        <translation>Keine Leistungswerte für diesen Ladevorgang</translation>
    </message>
    <message>
        <source>kW</source>
        <translation>kW</translation>
    </message>
    <message>
        <source>time</source>
        <translation>Zeit</translation>
    </message>
</context>
<context>
    <name>PriceCheckText</name>
    <message>
        <source>There are no prices for %1.</source>
        <translation>Für %1 gibt es keine Preise.</translation>
    </message>
    <message>
        <source>The prices for %1 hold for %2 minutes each; 15, 30 or 60 are taken.</source>
        <translation>Die Preise für %1 gelten je %2 Minuten; angenommen werden 15, 30 oder 60.</translation>
    </message>
    <message>
        <source>The prices do not cover all of %1.</source>
        <translation>Die Preise decken %1 nicht ganz ab.</translation>
    </message>
    <message>
        <source>The prices for %1 hold for different lengths of time.</source>
        <translation>Die Preise für %1 gelten verschieden lange.</translation>
    </message>
    <message>
        <source>Two prices for %1 overlap at %2.</source>
        <translation>Zwei Preise für %1 überschneiden sich um %2.</translation>
    </message>
    <message>
        <source>The prices for %1 have a gap at %2.</source>
        <translation>Den Preisen für %1 fehlt einer um %2.</translation>
    </message>
    <message>
        <source>A price for %1 is no number.</source>
        <translation>Ein Preis für %1 ist keine Zahl.</translation>
    </message>
    <message>
        <source>The prices for %1 mix currencies, units or VAT.</source>
        <translation>Die Preise für %1 mischen Währungen, Einheiten oder Mehrwertsteuer.</translation>
    </message>
    <message>
        <source>%1 has %2 hours and so %3 prices, not %4.</source>
        <translation>%1 hat %2 Stunden und damit %3 Preise, nicht %4.</translation>
    </message>
    <message>
        <source>The new prices repeat the day before&apos;s figure for figure: the server likely gave the same day twice.</source>
        <translation>Die neuen Preise wiederholen die des Vortags Zahl für Zahl: Der Server hat wohl denselben Tag zweimal geliefert.</translation>
    </message>
</context>
<context>
    <name>PriceFeedText</name>
    <message>
        <source>The prices are not published yet.</source>
        <translation>Die Preise sind noch nicht veröffentlicht.</translation>
    </message>
    <message>
        <source>The price server&apos;s answer lacks %1 or gives it in another form.</source>
        <translation>Der Antwort des Preisservers fehlt %1, oder sie gibt es in anderer Form.</translation>
    </message>
    <message>
        <source>The price server gave a price that ends before it starts.</source>
        <translation>Der Preisserver nannte einen Preis, der endet, bevor er beginnt.</translation>
    </message>
    <message>
        <source>The price server gave a price that is no number.</source>
        <translation>Der Preisserver nannte einen Preis, der keine Zahl ist.</translation>
    </message>
    <message>
        <source>The price server&apos;s answer holds too many prices.</source>
        <translation>Die Antwort des Preisservers enthält zu viele Preise.</translation>
    </message>
    <message>
        <source>The price server gave a different number of times and prices.</source>
        <translation>Der Preisserver nannte verschieden viele Zeiten und Preise.</translation>
    </message>
    <message>
        <source>The price server gave prices in %1, not EUR/MWh.</source>
        <translation>Der Preisserver nannte Preise in %1, nicht in EUR/MWh.</translation>
    </message>
    <message>
        <source>The price server gave one price alone, without a length.</source>
        <translation>Der Preisserver nannte einen einzelnen Preis ohne Dauer.</translation>
    </message>
    <message>
        <source>The price server gave prices in %1, not %2.</source>
        <translation>Der Preisserver nannte Preise in %1, nicht in %2.</translation>
    </message>
    <message>
        <source>The price server answered with HTTP status %1.</source>
        <translation>Der Preisserver antwortete mit HTTP-Status %1.</translation>
    </message>
    <message>
        <source>The price server&apos;s answer is too large.</source>
        <translation>Die Antwort des Preisservers ist zu groß.</translation>
    </message>
    <message>
        <source>The price server&apos;s answer is no JSON: %1.</source>
        <translation>Die Antwort des Preisservers ist kein JSON: %1.</translation>
    </message>
</context>
<context>
    <name>PriceFetcher</name>
    <message>
        <source>The price server asked for more than %1 requests.</source>
        <translation>Der Preisserver verlangte mehr als %1 Anfragen.</translation>
    </message>
    <message>
        <source>The prices could not be fetched from %1: %2.</source>
        <translation>Die Preise konnten nicht von %1 geholt werden: %2.</translation>
    </message>
    <message>
        <source>The prices of %1 are refused: %2</source>
        <translation>Die Preise für %1 werden abgelehnt: %2</translation>
    </message>
</context>
<context>
    <name>PriceSourceText</name>
    <message>
        <source>A json source starts with its http:// or https:// address.</source>
        <translation>Eine json-Quelle beginnt mit ihrer http://- oder https://-Adresse.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is no KEY=VALUE of a json source, or its key is given twice.</source>
        <translation>„%1“ ist kein SCHLÜSSEL=WERT einer json-Quelle, oder der Schlüssel steht doppelt.</translation>
    </message>
    <message>
        <source>A json source has no key &quot;%1&quot;.</source>
        <translation>Eine json-Quelle kennt den Schlüssel „%1“ nicht.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a value the json source&apos;s %2 takes.</source>
        <translation>„%1“ ist kein Wert, den %2 einer json-Quelle annimmt.</translation>
    </message>
    <message>
        <source>A json source needs start=, value=, unit= and currency=.</source>
        <translation>Eine json-Quelle braucht start=, value=, unit= und currency=.</translation>
    </message>
    <message>
        <source>A json source takes end= or minutes=, not both.</source>
        <translation>Eine json-Quelle nimmt end= oder minutes=, nicht beides.</translation>
    </message>
    <message>
        <source>The price source is too long.</source>
        <translation>Die Preisquelle ist zu lang.</translation>
    </message>
    <message>
        <source>Name the prices&apos; source: energy-charts:ZONE, nordpool:AREA:CURRENCY, energidataservice:AREA, octopus:PRODUCT:REGION or json:URL.</source>
        <translation>Nennen Sie die Quelle der Preise: energy-charts:ZONE, nordpool:GEBIET:WÄHRUNG, energidataservice:GEBIET, octopus:PRODUKT:REGION oder json:URL.</translation>
    </message>
    <message>
        <source>After @ comes an http:// or https:// address without a query, such as http://127.0.0.1:8080.</source>
        <translation>Nach @ folgt eine http://- oder https://-Adresse ohne Abfrage, etwa http://127.0.0.1:8080.</translation>
    </message>
    <message>
        <source>energy-charts takes a bidding zone: energy-charts:DE-LU.</source>
        <translation>energy-charts nimmt eine Gebotszone: energy-charts:DE-LU.</translation>
    </message>
    <message>
        <source>nordpool takes an area and a currency: nordpool:SE3:SEK.</source>
        <translation>nordpool nimmt ein Gebiet und eine Währung: nordpool:SE3:SEK.</translation>
    </message>
    <message>
        <source>energidataservice takes an area and optionally DKK or EUR: energidataservice:DK1.</source>
        <translation>energidataservice nimmt ein Gebiet und wahlweise DKK oder EUR: energidataservice:DK1.</translation>
    </message>
    <message>
        <source>octopus takes a product and a region letter A to P: octopus:AGILE-24-10-01:C.</source>
        <translation>octopus nimmt ein Produkt und einen Regionsbuchstaben von A bis P: octopus:AGILE-24-10-01:C.</translation>
    </message>
</context>
<context>
    <name>PriceTip</name>
    <message>
        <source>No market prices since %1</source>
        <translation>Keine Marktpreise seit %1</translation>
    </message>
    <message>
        <source>No market prices known</source>
        <translation>Keine Marktpreise bekannt</translation>
    </message>
    <message>
        <source>Now %1 %2/kWh</source>
        <translation>Jetzt %1 %2/kWh</translation>
    </message>
    <message>
        <source>; cheapest from %1, %2</source>
        <translation>; am günstigsten ab %1, %2</translation>
    </message>
    <message>
        <source>; the cheapest until %1</source>
        <translation>; am günstigsten bis %1</translation>
    </message>
</context>
<context>
    <name>PricingText</name>
    <message>
        <source>≈ %1 (estimated)</source>
        <comment>a cost, some minutes unpriced</comment>
        <translation>≈ %1 (geschätzt)</translation>
    </message>
</context>
<context>
    <name>ReadingText</name>
    <message>
        <source>Voltage</source>
        <translation>Spannung</translation>
    </message>
    <message>
        <source>no voltage</source>
        <translation>keine Spannung</translation>
    </message>
    <message>
        <source>Current</source>
        <translation>Stromstärke</translation>
    </message>
    <message>
        <source>no current</source>
        <translation>keine Stromstärke</translation>
    </message>
    <message>
        <source>Power</source>
        <translation>Leistung</translation>
    </message>
    <message>
        <source>no power</source>
        <translation>keine Leistung</translation>
    </message>
    <message>
        <source>Energy</source>
        <translation>Energie</translation>
    </message>
    <message>
        <source>no energy</source>
        <translation>keine Energie</translation>
    </message>
    <message>
        <source>the answer was empty</source>
        <translation>die Antwort war leer</translation>
    </message>
    <message>
        <source>Received at %1: %2</source>
        <translation>Empfangen um %1: %2</translation>
    </message>
    <message>
        <source>the answer was &quot;%1&quot;</source>
        <translation>die Antwort war „%1“</translation>
    </message>
    <message>
        <source>Received at %1</source>
        <translation>Empfangen um %1</translation>
    </message>
    <message>
        <source>No value at %1: %2</source>
        <translation>Kein Wert um %1: %2</translation>
    </message>
</context>
<context>
    <name>ReportText</name>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Start–end</source>
        <translation>Beginn–Ende</translation>
    </message>
    <message>
        <source>Charger</source>
        <translation>Ladestation</translation>
    </message>
    <message>
        <source>Meter start</source>
        <translation>Zähler Beginn</translation>
    </message>
    <message>
        <source>Meter end</source>
        <translation>Zähler Ende</translation>
    </message>
    <message>
        <source>kWh</source>
        <translation>kWh</translation>
    </message>
    <message>
        <source>Price/kWh</source>
        <translation>Preis/kWh</translation>
    </message>
    <message>
        <source>Cost</source>
        <translation>Kosten</translation>
    </message>
    <message>
        <source>avg %1</source>
        <translation>Ø %1</translation>
    </message>
    <message>
        <source>Charging costs %1</source>
        <translation>Ladekosten %1</translation>
    </message>
    <message>
        <source>Charging costs, %1</source>
        <translation>Ladekosten, %1</translation>
    </message>
    <message>
        <source>Charger: %1</source>
        <translation>Ladestation: %1</translation>
    </message>
    <message>
        <source>Chargers: %1</source>
        <translation>Ladestationen: %1</translation>
    </message>
    <message>
        <source>none</source>
        <translation>keine</translation>
    </message>
    <message>
        <source>Tariff from %1: %2</source>
        <translation>Tarif ab %1: %2</translation>
    </message>
    <message>
        <source>No tariff was in force.</source>
        <translation>Es galt kein Tarif.</translation>
    </message>
    <message>
        <source>No charging this month.</source>
        <translation>In diesem Monat wurde nicht geladen.</translation>
    </message>
    <message>
        <source>Energy: %1 kWh</source>
        <translation>Energie: %1 kWh</translation>
    </message>
    <message>
        <source>Monthly fee</source>
        <translation>Monatsgebühr</translation>
    </message>
    <message>
        <source>Total</source>
        <translation>Summe</translation>
    </message>
    <message>
        <source>* The session crosses the month&apos;s boundary: kWh and cost of this month&apos;s minutes only.</source>
        <translation>* Der Ladevorgang reicht über die Monatsgrenze: kWh und Kosten nur der Minuten dieses Monats.</translation>
    </message>
    <message>
        <source>Sessions marked – began before the first tariff: their %1 kWh have no cost and are not in the total.</source>
        <translation>Mit – markierte Ladevorgänge begannen vor dem ersten Tarif: Ihre %1 kWh kosten nichts und sind nicht in der Summe enthalten.</translation>
    </message>
    <message>
        <source>Each minute is priced per kWh at the local time it was charged. Amounts are rounded to cents from exact sums, so the rows may differ from the total by a cent. +1: the session ended the next day.</source>
        <translation>Jede Minute wird pro kWh zu dem Preis der Ortszeit berechnet, zu der geladen wurde. Beträge werden aus exakten Summen auf Cent gerundet, daher können die Zeilen um einen Cent von der Summe abweichen. +1: Der Ladevorgang endete am nächsten Tag.</translation>
    </message>
    <message>
        <source>Could not write %1: %2</source>
        <translation>%1 konnte nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>Market prices: %1</source>
        <translation>Marktpreise: %1</translation>
    </message>
    <message>
        <source>Average price per kWh</source>
        <translation>Durchschnittspreis pro kWh</translation>
    </message>
    <message>
        <source>≈ Market prices of some minutes were not known yet: the cost of the minutes priced so far.</source>
        <translation>≈ Die Marktpreise einiger Minuten waren noch nicht bekannt: die Kosten der bisher berechneten Minuten.</translation>
    </message>
</context>
<context>
    <name>ServiceReason</name>
    <message>
        <source>network unavailable</source>
        <translation>Netzwerk nicht verfügbar</translation>
    </message>
    <message>
        <source>connection refused</source>
        <translation>Verbindung abgelehnt</translation>
    </message>
    <message>
        <source>host not found</source>
        <translation>Host nicht gefunden</translation>
    </message>
    <message>
        <source>timed out</source>
        <translation>Zeitüberschreitung</translation>
    </message>
    <message>
        <source>connection closed</source>
        <translation>Verbindung geschlossen</translation>
    </message>
    <message>
        <source>answer too large</source>
        <translation>Antwort zu groß</translation>
    </message>
    <message>
        <source>secure connection failed: the certificate is not for this host</source>
        <translation>sichere Verbindung fehlgeschlagen: das Zertifikat gilt nicht für diesen Host</translation>
    </message>
    <message>
        <source>secure connection failed: the certificate is out of date</source>
        <translation>sichere Verbindung fehlgeschlagen: das Zertifikat ist abgelaufen</translation>
    </message>
    <message>
        <source>secure connection failed: the certificate is not trusted</source>
        <translation>sichere Verbindung fehlgeschlagen: dem Zertifikat wird nicht vertraut</translation>
    </message>
    <message>
        <source>secure connection failed</source>
        <translation>sichere Verbindung fehlgeschlagen</translation>
    </message>
    <message>
        <source>invalid address</source>
        <translation>ungültige Adresse</translation>
    </message>
    <message>
        <source>network error</source>
        <translation>Netzwerkfehler</translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation>abgebrochen</translation>
    </message>
    <message>
        <source>too many redirects</source>
        <translation>zu viele Weiterleitungen</translation>
    </message>
    <message>
        <source>redirected elsewhere</source>
        <translation>anderswohin weitergeleitet</translation>
    </message>
</context>
<context>
    <name>SingleInstance</name>
    <message>
        <source>the folder %1 cannot be written to</source>
        <translation>in den Ordner %1 kann nicht geschrieben werden</translation>
    </message>
    <message>
        <source>the lock file %1 cannot be created (is the disk full?)</source>
        <translation>die Sperrdatei %1 kann nicht angelegt werden (ist der Datenträger voll?)</translation>
    </message>
    <message>
        <source>Tolvane is already running.</source>
        <translation>Tolvane läuft bereits.</translation>
    </message>
</context>
<context>
    <name>StatusText</name>
    <message>
        <source>tolvane: no PIN could be read from the keyring: %1; the request goes without one</source>
        <translation>tolvane: aus dem Schlüsselbund konnte keine PIN gelesen werden: %1; die Anfrage geht ohne PIN hinaus</translation>
    </message>
    <message>
        <source>tolvane: no settings in %1: start Tolvane there once and enter the charger and PIN</source>
        <translation>tolvane: keine Einstellungen in %1: Tolvane dort einmal starten und Ladestation und PIN eingeben</translation>
    </message>
    <message>
        <source>tolvane: cannot read the settings: %1</source>
        <translation>tolvane: die Einstellungen können nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>tolvane: the settings in %1 name no charger</source>
        <translation>tolvane: die Einstellungen in %1 nennen keine Ladestation</translation>
    </message>
    <message>
        <source>tolvane: Start failed: %1</source>
        <translation>tolvane: Start fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>tolvane: Stop failed: %1</source>
        <translation>tolvane: Stopp fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>tolvane: the Tolvane running in %1 did not take the charge over</source>
        <translation>tolvane: das in %1 laufende Tolvane hat das Laden nicht übernommen</translation>
    </message>
    <message>
        <source>tolvane: no Tolvane runs in %1: a charge with a limit needs the strip; start Tolvane there first</source>
        <translation>tolvane: in %1 läuft kein Tolvane: Laden mit Limit braucht die Leiste; zuerst Tolvane dort starten</translation>
    </message>
    <message>
        <source>tolvane: nothing to do</source>
        <translation>tolvane: nichts zu tun</translation>
    </message>
    <message>
        <source>Charger: %1</source>
        <translation>Ladestation: %1</translation>
    </message>
    <message>
        <source>Limit: %1</source>
        <translation>Limit: %1</translation>
    </message>
    <message>
        <source>Left: %1</source>
        <translation>Noch: %1</translation>
    </message>
    <message>
        <source>Last command: %1</source>
        <translation>Letzter Befehl: %1</translation>
    </message>
    <message>
        <source>Stop: not confirmed yet; Tolvane keeps sending it</source>
        <translation>Stopp: noch nicht bestätigt; Tolvane sendet ihn weiter</translation>
    </message>
    <message>
        <source>; Stop not confirmed yet</source>
        <translation>; Stopp noch nicht bestätigt</translation>
    </message>
    <message>
        <source>tolvane: no PIN for %1 can be read from the keyring: %2; nothing was sent</source>
        <translation>tolvane: für %1 kann keine PIN aus dem Schlüsselbund gelesen werden: %2; nichts wurde gesendet</translation>
    </message>
    <message>
        <source>Also watched: %1, %2</source>
        <translation>Ebenfalls beobachtet: %1, %2</translation>
    </message>
</context>
<context>
    <name>StopGuard</name>
    <message>
        <source>Charging could not be stopped</source>
        <translation>Laden konnte nicht beendet werden</translation>
    </message>
    <message>
        <source>Stop failed: %1. Tolvane keeps trying.</source>
        <translation>Stopp fehlgeschlagen: %1. Tolvane versucht es weiter.</translation>
    </message>
    <message>
        <source>Charging stopped</source>
        <translation>Laden beendet</translation>
    </message>
    <message>
        <source>The timer ran out at %1</source>
        <translation>Der Timer lief um %1 ab</translation>
    </message>
    <message>
        <source>, while Tolvane was closed.</source>
        <translation>, während Tolvane geschlossen war.</translation>
    </message>
    <message>
        <source>. Energy: %1 kWh.</source>
        <translation>. Energie: %1 kWh.</translation>
    </message>
    <message>
        <source>The Stop Tolvane could not deliver before it closed has been taken.</source>
        <translation>Der Stopp, den Tolvane vor dem Beenden nicht mehr senden konnte, wurde angenommen.</translation>
    </message>
    <message>
        <source>Still charging after Stop</source>
        <translation>Lädt nach dem Stopp weiter</translation>
    </message>
    <message>
        <source>Current %1 A.</source>
        <translation>Stromstärke %1 A.</translation>
    </message>
    <message>
        <source>Power %1 kW.</source>
        <translation>Leistung %1 kW.</translation>
    </message>
</context>
<context>
    <name>StopTimeText</name>
    <message>
        <source>Charging stops at %1</source>
        <translation>Laden endet um %1</translation>
    </message>
    <message>
        <source>ddd d MMM</source>
        <extracomment>The day of a stop that is not today: Qt&apos;s date format, then its words.</extracomment>
        <translation>ddd, d. MMM</translation>
    </message>
    <message>
        <source> on %1</source>
        <translation> am %1</translation>
    </message>
    <message>
        <source>The stop time %1 passed while the computer slept; stopped at %2.</source>
        <translation>Die Endzeit %1 verstrich, während der Computer schlief; beendet um %2.</translation>
    </message>
</context>
<context>
    <name>StripMenu</name>
    <message>
        <source>Chargers</source>
        <translation>Ladestationen</translation>
    </message>
    <message>
        <source>Charging history…</source>
        <translation>Ladeverlauf…</translation>
    </message>
    <message>
        <source>Tariff…</source>
        <translation>Tarif…</translation>
    </message>
    <message>
        <source>Settings…</source>
        <translation>Einstellungen…</translation>
    </message>
    <message>
        <source>Start at login</source>
        <translation>Beim Anmelden starten</translation>
    </message>
    <message>
        <source>Keep awake while charging by a limit</source>
        <translation>Wach halten, solange ein Limit lädt</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Show on the strip</source>
        <translation>In der Leiste anzeigen</translation>
    </message>
    <message>
        <source>Stop charging</source>
        <translation>Laden beenden</translation>
    </message>
    <message>
        <source>None known yet</source>
        <translation>Noch keine bekannt</translation>
    </message>
</context>
<context>
    <name>TApplication</name>
    <message>
        <source>Report written to %1.</source>
        <translation>Bericht gespeichert unter %1.</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>Timer (minutes)</source>
        <translation>Timer (Minuten)</translation>
    </message>
    <message>
        <source>Minutes, energy or stop time</source>
        <translation>Minuten, Energie oder Endzeit</translation>
    </message>
    <message>
        <source>Start with timer</source>
        <translation>Mit Timer starten</translation>
    </message>
    <message>
        <source>60 min</source>
        <translation>60 min</translation>
    </message>
    <message>
        <source>120 min</source>
        <translation>120 min</translation>
    </message>
    <message>
        <source>180 min</source>
        <translation>180 min</translation>
    </message>
    <message>
        <source>Minutes (45), an energy (10 kWh), a clock time (06:30) or 20 kWh by 07:00</source>
        <translation>Minuten (45), Energie (10 kWh), eine Uhrzeit (06:30) oder 20 kWh by 07:00</translation>
    </message>
</context>
<context>
    <name>TForm4</name>
    <message>
        <source>Tolvane</source>
        <translation>Tolvane</translation>
    </message>
    <message>
        <source>Volts</source>
        <translation>Volt</translation>
    </message>
    <message>
        <source>Amp</source>
        <translation>A</translation>
    </message>
    <message>
        <source>kW</source>
        <translation>kW</translation>
    </message>
    <message>
        <source>kWh</source>
        <translation>kWh</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Timer Start</source>
        <translation>Timer-Start</translation>
    </message>
    <message>
        <source>Voltage</source>
        <translation>Spannung</translation>
    </message>
    <message>
        <source>Current</source>
        <translation>Stromstärke</translation>
    </message>
    <message>
        <source>Power</source>
        <translation>Leistung</translation>
    </message>
    <message>
        <source>Energy</source>
        <translation>Energie</translation>
    </message>
    <message>
        <source>No PIN could be read from the keyring: %1. Requests go without one.</source>
        <translation>Aus dem Schlüsselbund konnte keine PIN gelesen werden: %1. Anfragen gehen ohne PIN hinaus.</translation>
    </message>
    <message>
        <source>A second Tolvane started in this folder cannot be noticed: %1.</source>
        <translation>Ein zweites in diesem Ordner gestartetes Tolvane kann nicht bemerkt werden: %1.</translation>
    </message>
    <message>
        <source>Also watched: %1</source>
        <translation>Ebenfalls beobachtet: %1</translation>
    </message>
    <message>
        <source>Also watched: %1, %2</source>
        <translation>Ebenfalls beobachtet: %1, %2</translation>
    </message>
</context>
<context>
    <name>TForm5</name>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Charger</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>PIN</source>
        <translation>PIN</translation>
    </message>
    <message>
        <source>Opacity</source>
        <translation>Alpha</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>The settings cannot be saved in the folder &quot;%1&quot;: %2</source>
        <translation>Die Einstellungen können im Ordner „%1“ nicht gespeichert werden: %2</translation>
    </message>
    <message>
        <source>The settings are saved, but the keyring could not keep the PIN: %1. Tolvane uses the PIN until it closes; at the next start you will be asked for it again</source>
        <translation>Die Einstellungen sind gespeichert, aber der Schlüsselbund konnte die PIN nicht aufnehmen: %1. Tolvane verwendet die PIN, bis es beendet wird; beim nächsten Start werden Sie erneut danach gefragt</translation>
    </message>
</context>
<context>
    <name>TariffDialog</name>
    <message>
        <source>Tariff</source>
        <translation>Tarif</translation>
    </message>
    <message>
        <source>Prices per kWh, each with an optional local time range; the one without a range holds the rest of the day; an optional monthly fee. For example: EUR 0.12 23:00-07:00, 0.30 + 9.90/month</source>
        <translation>Preise pro kWh, jeweils mit optionalem Zeitraum in Ortszeit; der Preis ohne Zeitraum gilt für den Rest des Tages; dazu optional eine Monatsgebühr. Zum Beispiel: EUR 0.12 23:00-07:00, 0.30 + 9.90/month</translation>
    </message>
    <message>
        <source>Holds from</source>
        <translation>Gilt ab</translation>
    </message>
    <message>
        <source>yyyy-MM-dd</source>
        <translation>yyyy-MM-dd</translation>
    </message>
    <message>
        <source>From %1: %2%3</source>
        <translation>Ab %1: %2%3</translation>
    </message>
    <message>
        <source> (in force)</source>
        <translation> (gilt)</translation>
    </message>
    <message>
        <source>No tariff yet: charging has no cost.</source>
        <translation>Noch kein Tarif: Laden kostet nichts.</translation>
    </message>
    <message>
        <source>Reads as %1.</source>
        <translation>Gelesen als %1.</translation>
    </message>
    <message>
        <source>Market prices</source>
        <translation>Börsenpreise</translation>
    </message>
    <message>
        <source>Price feed</source>
        <translation>Preisquelle</translation>
    </message>
    <message>
        <source>No prices from %1 on.</source>
        <translation>Keine Preise ab %1.</translation>
    </message>
    <message>
        <source>Last problem (%1): %2</source>
        <translation>Letztes Problem (%1): %2</translation>
    </message>
    <message>
        <source>Market prices from %1: %2%3</source>
        <translation>Börsenpreise ab %1: %2%3</translation>
    </message>
    <message>
        <source>Also charge whenever the price is below</source>
        <translation>Auch laden, wann immer der Preis unter</translation>
    </message>
    <message>
        <source>Price to charge below</source>
        <translation>Preis, unter dem geladen wird</translation>
    </message>
    <message>
        <source>Type the price per kWh to charge below, such as 0.05 or -0.01.</source>
        <translation>Den Preis pro kWh eingeben, unter dem geladen wird, wie 0.05 oder -0.01.</translation>
    </message>
    <message>
        <source>per kWh</source>
        <translation>pro kWh liegt</translation>
    </message>
    <message>
        <source>%1 per kWh</source>
        <translation>%1 pro kWh liegt</translation>
    </message>
    <message>
        <source>Kept for %1 until now, which does nothing under a tariff in another currency; OK keeps it for %2.</source>
        <translation>Bisher für %1 gespeichert, was unter einem Tarif in einer anderen Währung nichts bewirkt; OK speichert es für %2.</translation>
    </message>
    <message>
        <source>It takes effect under a market tariff.</source>
        <translation>Es wirkt unter einem Börsentarif.</translation>
    </message>
</context>
<context>
    <name>TariffListText</name>
    <message>
        <source>tolvane: the tariff could not be kept in %1: %2</source>
        <translation>tolvane: der Tarif konnte nicht in %1 gespeichert werden: %2</translation>
    </message>
    <message>
        <source>From %1: %2</source>
        <translation>Ab %1: %2</translation>
    </message>
    <message>
        <source>tolvane: cannot read the charging history: %1</source>
        <translation>tolvane: der Ladeverlauf kann nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>No tariff set: charging has no cost.</source>
        <translation>Kein Tarif gesetzt: Laden kostet nichts.</translation>
    </message>
    <message>
        <source> (in force)</source>
        <translation> (gilt)</translation>
    </message>
    <message>
        <source>tolvane: the price feed could not be kept in %1: %2</source>
        <translation>tolvane: die Preisquelle konnte nicht in %1 gespeichert werden: %2</translation>
    </message>
    <message>
        <source>Prices from %1: %2</source>
        <translation>Preise ab %1: %2</translation>
    </message>
    <message>
        <source>No price feed set: market tariffs are refused.</source>
        <translation>Keine Preisquelle gesetzt: Börsentarife werden abgelehnt.</translation>
    </message>
    <message>
        <source>From %1: %2 (set %3)</source>
        <translation>Ab %1: %2 (gesetzt %3)</translation>
    </message>
    <message>
        <source>Prices of %1: missing</source>
        <translation>Preise für %1: fehlen</translation>
    </message>
    <message>
        <source>Prices of %1: kept</source>
        <translation>Preise für %1: gespeichert</translation>
    </message>
</context>
<context>
    <name>TariffText</name>
    <message>
        <source>%1 cannot be below 0.</source>
        <translation>%1 darf nicht unter 0 liegen.</translation>
    </message>
    <message>
        <source>%1 is a number with a decimal point, such as 0.30 (not &quot;%2&quot;).</source>
        <translation>%1 ist eine Zahl mit Dezimalpunkt, wie 0.30 (nicht „%2“).</translation>
    </message>
    <message>
        <source>%1 has at most six decimals.</source>
        <translation>%1 hat höchstens sechs Nachkommastellen.</translation>
    </message>
    <message>
        <source>%1 can be at most 1000.</source>
        <translation>%1 darf höchstens 1000 sein.</translation>
    </message>
    <message>
        <source>Type a price per kWh, such as 0.30 or EUR 0.12 23:00-07:00, 0.30.</source>
        <translation>Einen Preis pro kWh eingeben, wie 0.30 oder EUR 0.12 23:00-07:00, 0.30.</translation>
    </message>
    <message>
        <source>A monthly fee is written at the end as + 9.90/month.</source>
        <translation>Eine Monatsgebühr steht am Ende als + 9.90/month.</translation>
    </message>
    <message>
        <source>The monthly fee</source>
        <translation>Die Monatsgebühr</translation>
    </message>
    <message>
        <source>Write prices with a decimal point, such as 0.30: a comma separates one price from the next.</source>
        <translation>Preise mit Dezimalpunkt schreiben, wie 0.30: ein Komma trennt einen Preis vom nächsten.</translation>
    </message>
    <message>
        <source>Write the currency as its three-letter code, such as EUR 0.30.</source>
        <translation>Die Währung als Code aus drei Buchstaben schreiben, wie EUR 0.30.</translation>
    </message>
    <message>
        <source>The language settings name no currency: write its code first, such as EUR 0.30.</source>
        <translation>Die Spracheinstellungen nennen keine Währung: ihren Code voranstellen, wie EUR 0.30.</translation>
    </message>
    <message>
        <source>A comma must be followed by a price.</source>
        <translation>Nach einem Komma muss ein Preis folgen.</translation>
    </message>
    <message>
        <source>Write each price with an optional time range, such as 0.12 23:00-07:00 (not &quot;%1&quot;).</source>
        <translation>Jeden Preis mit optionalem Zeitraum schreiben, wie 0.12 23:00-07:00 (nicht „%1“).</translation>
    </message>
    <message>
        <source>A price per kWh</source>
        <translation>Ein Preis pro kWh</translation>
    </message>
    <message>
        <source>A time range runs between clock times from 00:00 to 23:59, such as 23:00-07:00.</source>
        <translation>Ein Zeitraum liegt zwischen Uhrzeiten von 00:00 bis 23:59, wie 23:00-07:00.</translation>
    </message>
    <message>
        <source>The range %1 is empty: give it different start and end.</source>
        <translation>Der Zeitraum %1 ist leer: Beginn und Ende müssen sich unterscheiden.</translation>
    </message>
    <message>
        <source>The ranges %1 and %2 overlap.</source>
        <translation>Die Zeiträume %1 und %2 überschneiden sich.</translation>
    </message>
    <message>
        <source>Only one price may go without a time range.</source>
        <translation>Nur ein Preis darf ohne Zeitraum sein.</translation>
    </message>
    <message>
        <source>Add a price without a time range for the rest of the day, such as &quot;, 0.30&quot;.</source>
        <translation>Einen Preis ohne Zeitraum für den Rest des Tages hinzufügen, wie „, 0.30“.</translation>
    </message>
    <message>
        <source>VAT is written at the end as + 19% or + 7.7%.</source>
        <translation>Die Mehrwertsteuer steht am Ende als + 19% oder + 7.7%.</translation>
    </message>
    <message>
        <source>VAT can be at most 100%.</source>
        <translation>Die Mehrwertsteuer kann höchstens 100% sein.</translation>
    </message>
    <message>
        <source>The only floor is zero: min 0.</source>
        <translation>Die einzige Untergrenze ist null: min 0.</translation>
    </message>
    <message>
        <source>In a market tariff each price is market, with optional charges per kWh and a time range, such as market + 0.08 23:00-07:00 (not &quot;%1&quot;).</source>
        <translation>In einem Börsentarif ist jeder Preis market, wahlweise mit Aufschlägen pro kWh und einem Zeitbereich, etwa market + 0.08 23:00-07:00 (nicht „%1“).</translation>
    </message>
    <message>
        <source>Charges per kWh</source>
        <translation>Der Aufschlag pro kWh</translation>
    </message>
    <message>
        <source>%1 cannot be below -1000.</source>
        <translation>%1 darf nicht unter -1000 liegen.</translation>
    </message>
</context>
<context>
    <name>TrayIcon</name>
    <message>
        <source>Tolvane: no charger set yet</source>
        <translation>Tolvane: noch keine Ladestation eingestellt</translation>
    </message>
    <message>
        <source>Tolvane: %1</source>
        <translation>Tolvane: %1</translation>
    </message>
    <message>
        <source>No readings yet</source>
        <translation>Noch keine Messwerte</translation>
    </message>
    <message>
        <source>Stop not confirmed yet</source>
        <translation>Stopp noch nicht bestätigt</translation>
    </message>
    <message>
        <source>The last poll got no answer</source>
        <translation>Die letzte Abfrage blieb ohne Antwort</translation>
    </message>
    <message>
        <source>Stop not confirmed</source>
        <translation>Stopp nicht bestätigt</translation>
    </message>
    <message>
        <source>Also watched: %1</source>
        <translation>Ebenfalls beobachtet: %1</translation>
    </message>
    <message>
        <source>Also watched: %1, %2</source>
        <translation>Ebenfalls beobachtet: %1, %2</translation>
    </message>
    <message>
        <source>Chargers</source>
        <translation>Ladestationen</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Timer Start…</source>
        <translation>Timer-Start…</translation>
    </message>
    <message>
        <source>Show the strip</source>
        <translation>Leiste anzeigen</translation>
    </message>
    <message>
        <source>Whether the strip is shown cannot be kept for the next start: %1 cannot be written.</source>
        <translation>Ob die Leiste angezeigt wird, kann nicht für den nächsten Start gemerkt werden: %1 kann nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>%1 left</source>
        <translation>noch %1</translation>
    </message>
</context>
<context>
    <name>WorkingFolder</name>
    <message>
        <source>Cannot create the folder %1.</source>
        <translation>Der Ordner %1 kann nicht angelegt werden.</translation>
    </message>
    <message>
        <source>Cannot enter the folder %1.</source>
        <translation>In den Ordner %1 kann nicht gewechselt werden.</translation>
    </message>
</context>
</TS>

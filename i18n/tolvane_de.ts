<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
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
        <source>Minutes, an energy such as 10 kWh, or a stop time such as 06:30</source>
        <translation>Minuten, eine Energiemenge wie 10 kWh oder eine Endzeit wie 06:30</translation>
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
        <source>Chargers</source>
        <translation>Ladestationen</translation>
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
        <source>Close</source>
        <translation>Schließen</translation>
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
</context>
</TS>

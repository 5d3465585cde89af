#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into tests/fuzz/corpus/<target>/: a few small real inputs
each, in the shape the target reads (see the comment at the top of each *_fuzz.cpp). The audio seeds are
encoded with ffmpeg, lame and oggenc. Run it again after changing it; the files are checked in."""

import os
import struct
import subprocess
import tempfile

CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
US, RS, NUL = "\x1f", "\x1e", "\x1d"


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as file:
        file.write(data.encode("utf-8", "surrogateescape") if isinstance(data, str) else data)


def audio_seeds():
    """A tenth of a second of a tone in each format the decoder takes, behind the mode byte."""
    with tempfile.TemporaryDirectory() as folder:
        wav = os.path.join(folder, "tone.wav")
        run = lambda *args: subprocess.run(args, check=True, capture_output=True)
        run("ffmpeg", "-v", "quiet", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=0.1",
            "-ac", "1", "-c:a", "pcm_s16le", wav)
        run("ffmpeg", "-v", "quiet", "-i", wav, "-c:a", "flac", os.path.join(folder, "tone.flac"))
        run("lame", "--quiet", "-b", "8", "--resample", "8", wav, os.path.join(folder, "tone.mp3"))
        run("oggenc", "--quiet", "-q", "0", wav, "-o", os.path.join(folder, "tone.ogg"))
        run("ffmpeg", "-v", "quiet", "-i", wav, "-c:a", "mp2", "-b:a", "32k", "-ar", "16000",
            os.path.join(folder, "tone.mp2"))
        for mode, name in ((0x07, "wav"), (0x04, "flac"), (0x05, "mp3"), (0x06, "ogg"), (0x0C, "mp2")):
            with open(os.path.join(folder, "tone." + name), "rb") as file:
                data = file.read()
            write("decoder_fuzz", name, bytes([mode]) + data)
            if name == "mp3":
                # An ID3v2.4 tag with the item data frame, as the tag writer leaves it.
                write("import_fuzz", "tagged-mp3", b"\x02" + item_xml("Song").encode())
                write("import_fuzz", "plain-mp3", b"\x01" + data)
                write("mp2_marker_fuzz", "mpeg-frames", data)


def item_xml(title, kind="File", inner=""):
    return (f'<PlaylistItem Class="{kind}"><Title>{title}</Title><Duration>10.000</Duration>'
            f'<Type>Music</Type>{inner}</PlaylistItem>')


def xml_seeds():
    file_item = ('<PlaylistItem Class="File" ID="{A}"><Title>Song</Title><Artists><Artist>A</Artist></Artists>'
                 '<Filename>/music/song.mp3</Filename><Duration>183.250</Duration><Type>Music</Type>'
                 '<CueData><CueDataItem Position="7" Class="Marker" Type="CueOut"/></CueData></PlaylistItem>')
    playlist = ('<?xml version="1.0" encoding="utf-8"?><Playlist>' + file_item +
                '<PlaylistItem Class="Break"><Title>Break</Title></PlaylistItem>'
                '<PlaylistItem Class="Container"><Playlist>' + item_xml("Inner") + '</Playlist></PlaylistItem>'
                '<PlaylistItem Class="File" State="History"><Title>Old</Title>'
                '<Timing>Hard</Timing><FixTime>46368.5</FixTime></PlaylistItem></Playlist>')
    write("playlist_xml_fuzz", "playlist.xml", playlist)
    write("playlist_xml_fuzz", "empty.xml", "<Playlist/>")
    write("item_kinds_xml_fuzz", "file.xml", file_item)
    write("item_kinds_xml_fuzz", "break.xml", '<PlaylistItem Class="Break"/>')
    write("item_kinds_xml_fuzz", "container.xml",
          '<PlaylistItem Class="Container"><Playlist><PlaylistItem Class="Break"/></Playlist></PlaylistItem>')
    write("item_kinds_xml_fuzz", "region.xml",
          '<PlaylistItem Class="RegionContainer">' + item_xml("f") + "</PlaylistItem>")
    write("item_kinds_xml_fuzz", "in-container", "\x01" + item_xml("Nested"))
    actions = ('<?xml version="1.0" encoding="utf-8"?><ActionList>'
               '<Action Class="Command"><Title>Start</Title><TimeOffset>-30</TimeOffset>'
               '<Command>PLAYER 1-1 START</Command></Action>'
               '<Action Class="ComPortSend"><Port>7</Port><Data>$41420D</Data></Action></ActionList>')
    write("action_list_fuzz", "actions.xml", actions)
    write("action_list_fuzz", "empty.xml", "<ActionList/>")
    write("db_template_fuzz", "hour.xml",
          '<DBTemplate><DBTemplateItem Class="Specific" Item="12"/><DBTemplateItem Type="Voice"/>'
          '<DBTemplateItem Class="Random"><Category>Music</Category></DBTemplateItem></DBTemplate>')
    write("db_template_fuzz", "regions.xml",
          '<DBTemplate><DBTemplateItem Class="RegionContainer"><Region Name="North">'
          '<DBTemplateItem Class="Specific" Item="3"/></Region></DBTemplateItem></DBTemplate>')
    write("db_template_fuzz", "categories.xml",
          '<DBTemplate><DBTemplateItem Class="CategoryContainer" Category="2" Title="News" Artist="Desk" '
          'Type="News" Fixed="1"/><DBTemplateItem Class="NextFromCategory" Category="-1" Timing="Hard" '
          'FixTime="00:29:30"/><DBTemplateItem Class="AllFromCategory" Category="x" Opener="3" '
          'OpenerCloserContainer="1"/></DBTemplate>')
    write("desktop_fuzz", "desktop.xml",
          '<Korvandi Version="5"><PlaybackControl><Playlist>' + file_item +
          '<PlaylistItem Class="Break"/></Playlist><EventList><Event><Hour>10</Hour>'
          '<Description>News</Description><Expiration>5</Expiration></Event></EventList></PlaybackControl>'
          '<PlaybackControl><Playlist/></PlaybackControl><CartWall><CartSlot><Stack>' + item_xml("Jingle") +
          '</Stack><Triggers><Trigger type="START" player="1"/></Triggers></CartSlot><EmptySlot/>'
          '</CartWall></Korvandi>')
    write("cart_set_fuzz", "set.kvc",
          '<KorvandiCartwall Version="2">\n  <CartWall>\n    <CartSlot><Stack>' + item_xml("Jingle") +
          '</Stack><Triggers><Trigger type="START" player="1"/><Trigger type="FADE" player="2"/></Triggers>'
          '</CartSlot>\n    <CartSlot><Stack/><Triggers/></CartSlot>\n    <EmptySlot/>\n  </CartWall>\n'
          '</KorvandiCartwall>\n')
    write("cart_set_fuzz", "old.kvc",
          '<Other><Cartwall><CartSlot><Content>' + file_item + '</Content></CartSlot>' + item_xml("Bare") +
          '</Cartwall></Other>')
    write("cart_set_fuzz", "broken.kvc", '<KorvandiCartwall><CartWall><CartSlot>')
    write("persistent_list_fuzz", "notes.xml",
          '<?xml version="1.0" encoding="utf-8"?><Notes><Note Class="TNoteItem"><Text>Call back</Text>'
          '</Note></Notes>')
    write("player_layout_fuzz", "layout.xml",
          '<Layout Height="90"><Object Name="Title" Align="Top" Height="20"/>'
          '<Container Align="Client"><Object Name="Time" Align="Right" Width="80"/>'
          '<Object Name="NoSuchPart"/><Object Name="StartButton" Align="Left" Width="38"/></Container></Layout>')
    write("player_layout_fuzz", "margins.xml", '<Layout><Object Name="Waveform" Margin="4" Align="Bottom"/></Layout>')
    write("browsers_fuzz", "folders.xml",
          '<Desktop Version="1"><Browsers ActivePage="1"><RecycleBinBrowser/><DirectoryBrowser Caption="Jingles" '
          'Directory="/srv/audio/jingles"/><DirectoryTreeBrowser Directory="/srv/audio"/></Browsers></Desktop>')
    write("browsers_fuzz", "panes.xml",
          '<Desktop Version="1"><Browsers ActivePage="4"><DatabaseBrowser/><DatabaseSearchBrowser Caption="Search"/>'
          '<DatabasePlaylistBrowser/><ClockBrowser/><LEDClockBrowser Caption="Studio"/><CommentViewer/>'
          '<PlaylistFileBrowser Filename="/srv/audio/morning.m3u"/></Browsers></Desktop>')
    write("browsers_fuzz", "hostile.xml",
          '<Desktop><Browsers ActivePage="x9"><Nothing/><DummyObject/><directorybrowser Directory="/srv"/>'
          '<RecycleBinBrowser Caption="Bin"/><DirectoryBrowser/><PlaylistFileBrowser/></Browsers>'
          '<Browsers ActivePage="-3"><RecycleBinBrowser/></Browsers></Desktop>')
    write("browsers_fuzz", "huge_caption.xml",
          '<Desktop><Browsers ActivePage="0"><RecycleBinBrowser Caption="' + 'Morning &amp; drive ' * 200 +
          '"/></Browsers></Desktop>')
    write("cue_sheet_fuzz", "sheet.cue",
          'PERFORMER "Band"\r\nTITLE "Album"\r\nFILE "album.wav" WAVE\r\n  TRACK 01 AUDIO\r\n'
          '    TITLE "One"\r\n    PERFORMER "Band"\r\n    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n'
          '    TITLE "Two"\r\n    INDEX 00 03:10:50\r\n    INDEX 01 03:12:00\r\n')
    write("import_fuzz", "show.xml",
          "\x00<SHOW><ITEM><AUDIO><FILENAME>/audio/news.mp3</FILENAME></AUDIO><TITLE>News</TITLE>"
          "<AUTHOR>Desk</AUTHOR><FLAGS><STARTTYPE>0</STARTTYPE></FLAGS></ITEM><ITEM><TITLE>Slot</TITLE>"
          "<FLAGS><STARTTYPE>1</STARTTYPE></FLAGS></ITEM></SHOW>")


def text_seeds():
    write("ini_fuzz", "main.ini", "[General]\nPlaylistCount=2\nName=Studio A\n\n[Playlist0]\nSaveEvents=On\n"
                                  'Title=" quoted "\n; a comment\n')
    write("ini_fuzz", "crlf.ini", "\ufeff[Cartwall]\r\nSaveWithDesktop=Off\r\nColor=$00FF00\r\n")
    write("m3u_fuzz", "plain.m3u", "#EXTM3U\n#EXTINF:183,Band - Song\n/music/song.mp3\nhttp://host/live\n")
    write("m3u_fuzz", "extended.m3u",
          "#EXTM3U\n#Korvandi BEGINCONTAINER Block\n#EXTINF:10,Jingle\n/music/jingle.mp3\n"
          "#Korvandi ENDCONTAINER\n#Korvandi BREAK News\n#Korvandi SILENCE 2.5\n"
          "#Korvandi COMMAND [PLAYER 1-1 START]\n#Korvandi FIXTIME 12:00:00\n#Korvandi COLOR #FF0000\n"
          "#Korvandi INCLUDE other.m3u\n")
    write("playback_style_fuzz", "styles.txt",
          "RowColor=255\nAlternateRowColor=#00FF00\nPlayingRowColor=#0000FF\nRowColor1=$123456\n"
          "HistoryTitleFontColor=#FF0000\nTitleFontSize=20\nPlayingFontName=Courier\nColWidths=40,*,0,80\n"
          "HideColumns=2\nColumnOrder=1,0\n")
    write("listener_page_fuzz", "shoutcast.xml",
          "<?xml version=\"1.0\"?><SHOUTCASTSERVER><CURRENTLISTENERS>12</CURRENTLISTENERS>"
          "<PEAKLISTENERS>40</PEAKLISTENERS></SHOUTCASTSERVER>")
    write("listener_page_fuzz", "icecast.xml",
          '<?xml version="1.0"?><icestats><source mount="/live"><Listeners>3</Listeners>'
          "<listener><ID>1</ID></listener></source></icestats>")
    write("encoder_rest_fuzz", "get", "GET\n/encoder/connections\n")
    write("encoder_rest_fuzz", "title", "POST\n/encoder/streamtitle\ntitle=Band - Song\nimmediately=1\n")
    write("encoder_rest_fuzz", "connect", "POST\n/encoder/connection/2/connect\n")
    write("rest_request_fuzz", "get", "GET\n/playlist/1/content\napplication/json\n\n\n")
    write("rest_request_fuzz", "command",
          "POST\n/execute\ntext/plain\nBasic YWRtaW46c2VjcmV0\ncommand=PLAYER%201-1%20START\n")
    write("rest_request_fuzz", "echo", "POST\n/echo\n*/*\n\na=1&b=2\nbody")
    write("stored_playlist_fuzz", "rows",
          "1" + US + item_xml("Stored") + US + "Hard" + US + "2026-12-12 12:00:00.000" + RS +
          "2" + US + NUL + US + NUL + US + NUL + RS + NUL + US + '<PlaylistItem Class="Break"/>')


def new_target_seeds():
    write("http_request_fuzz", "get",
          "\x00GET /playlist/1/content?format=json&x=a%20b HTTP/1.1\r\nHost: localhost\r\n"
          "Accept: application/json\r\nAuthorization: Basic YWRtaW46c2VjcmV0\r\n\r\n")
    write("http_request_fuzz", "post-length",
          "\x00POST /execute HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
          "Content-Length: 30\r\nExpect: 100-continue\r\n\r\ncommand=PLAYER+1-1+START&a=%41")
    write("http_request_fuzz", "post-chunked",
          "\x00POST /execute HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Type: text/plain\r\n\r\n"
          "5;ext=1\r\nhello\r\n0\r\nTrailer: x\r\n\r\n")
    write("http_request_fuzz", "http10", "\x00\r\nHEAD http://host/status HTTP/1.0\r\nConnection: keep-alive\r\n\r\n")
    write("http_request_fuzz", "multipart",
          "\x01--XyZ\r\nContent-Disposition: form-data; name=\"command\"\r\n\r\nPLAYER 1-1 START\r\n"
          "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.m3u\"\r\n"
          "Content-Type: audio/x-mpegurl\r\n\r\n/music/a.mp3\r\n--XyZ--\r\n")
    write("http_request_fuzz", "urlencoded", "\x02title=Band+-+Song&immediately=1&empty&=x")
    write("command_fuzz", "playlist",
          "\x00PLAYLIST 1 LOAD /music/hour.m3u\rPLAYLIST 1 SWAP 1 2\rPLAYLIST 1 OPTION AutoMix ON/OFF\r"
          "PLAYLIST 1 CHECK\rPLAYLIST 1 NEXT\rPLAYLIST 1 INSERTFILE \"/music/a b.mp3\"\r")
    write("command_fuzz", "automation", "\x0bAUTOMATION 2 FORCENEXT\rAUTOMATION 2 ON/OFF\rALL PLAYERS STOP\r")
    # The on-air playlist view's words, as the table test of its parser reads them.
    write("command_fuzz", "view",
          "\x00PLAYLIST 1 MOVE DOWN\rPLAYLIST 1 CURSOR UP\rPLAYLIST 1 RECYCLE ALL\rPLAYLIST 1 SKIPTOHERE\r"
          "PLAYLIST 1 GUIOPTION backtiming OFF\rPLAYLIST 1 GUIOPTION\tIcons\tON\r"
          "PLAYLIST 1 PROGRESSBAR ignorecartwall ON/OFF\rPLAYLIST 1 MIXEDITOR PREVIOUS\rPLAYER 1-9 LOAD\r"
          "PLAYER 1-2 LOAD now\r")
    write("command_fuzz", "view-3",
          "\x10PLAYLIST 3 DELETE\rPLAYLIST 3 MARKASPLAYED\rPLAYLIST 3 GUIOPTION EXPANDCONTAINERS ON/OFF\r"
          "PLAYER 3-0 LOAD\rPLAYLIST 3 MIXEDITOR SELECTION\r")
    write("command_fuzz", "system", "\x13SYSTEMLOG Studio door open\rON AIR\rOFF AIR\rPLAYER 1-1 START\rPART")
    write("core_text_fuzz", "guid", "\x00{FF9C4732-55DE-418E-82fd-A7F02AA21A75}")
    write("core_text_fuzz", "iso-date", "\x012026-12-12 12:00:00")
    write("core_text_fuzz", "local-date", "\x0212.12.2026 23:59:59")
    write("core_text_fuzz", "clock", "\x04hh:nn:ss dddd d mmmm yyyy \"week\" ww am/pm")
    write("core_text_fuzz", "placeholders", "\x08%Y-%m-%d %T{hh:nn} %a - %t %g %% %x{param} %")
    write("core_text_fuzz", "comma-text-nul", "\x00\x00a,\"b\x00c\" d\x00,e\x00")
    write("stream_text_fuzz", "icy", "StreamTitle='Band - It's a song';StreamUrl='http://x/';")
    write("stream_text_fuzz", "icy-latin1", b"StreamTitle='Caf\xe9 del Mar';")
    write("stream_text_fuzz", "lame-options", '--preset cbr 128 -q 2 --tt "Live title" --ta ""')
    write("stream_text_fuzz", "ogg-options", "--downmix\t--resample 44100 -c \"ARTIST=Radio One\"")
    write("db_item_fuzz", "file-item",
          US.join([NUL, "Song", "File", "Music", "183.25", "Note", "2.5", "Fade", "#FF0000", "icon.png",
                   "UElDVFVSRQ==", "-3.5", "1.02", "0.98", "X-1", "1", "rock/song.mp3", "CueIn", "1.5",
                   "Marker", '<CueDataItem Position="7" Class="Marker" Type="CueOut"/>', "Band",
                   "Genre", "Rock"]))
    write("db_item_fuzz", "xml-item",
          US.join([item_xml("From XML"), "Stored", "File", "Voice", "x", NUL, NUL, NUL, "bad colour", NUL, NUL,
                   NUL, NUL, NUL, NUL, "2", "track.mp3", "2026-12-12 12:00:00.000", "12:30:15.250"]))
    write("db_item_fuzz", "container", US.join([NUL, "Block", "Container", "Music"]))
    write("skin_fuzz", "player.ini",
          "[Player]\nButtonColor=$00FF00\nButtonActiveColor=#FF0000\nButtonBorderColor=clRed\n"
          "ButtonFontName=Sans\nButtonFontSize=12\nButtonFontStyle=1\nButtonFontColor=#000080\n"
          "PlayButtonDisabledColor=$808080\nPlayButtonActiveHoverFontSize=14\n")
    write("skin_fuzz", "commands.ini",
          "[Cartwall]\nButtonInactiveHoverColor=255\nACTIVEFONTSIZE 12\nINACTIVEFONTNAME Serif\n"
          "PLAYINACTIVEFONTCOLOR #FF0000\nPLAYDISABLEDFONTSTYLE 3\n")
    write("screen_objects_fuzz", "screenobjects.ini",
          "[ScreenObject0]\nType=TBassStreamingToolWindowForm\nAlign=Bottom\nBorderWidth=2\n"
          "BorderColor=$00FF00\nAutoHide=Off\nRemoteID=ENC\nAlwaysShowLevel=On\n\n"
          "[ScreenObject1]\nType=TClockToolWindow\nAlign=Top\n\n[ScreenObject3]\nType=Lost\n")
    write("screen_objects_fuzz", "untyped.ini", "[ScreenObject0]\nAlign=Top\nBorderWidth=-1\n")


def exchange_seeds():
    """Lines of the library and schedule exchange formats behind the reader's byte."""
    write("exchange_fields_fuzz", "csv", ',a, "b ""c""",,d e')
    write("exchange_fields_fuzz", "bars", "|10:00|Music|U-4|x|y|z\r\nnext|line")
    csv = ",".join(["00000001", "X1", "/audio/music/song.mp3", "Title", "A/B", "", "Fade", "212.500"] + [""] * 12)
    write("exchange_import_fuzz", "csv-line", "\x00" + csv)
    sam4 = [""] * 45
    sam4[0], sam4[1], sam4[14], sam4[15], sam4[36] = "17", "/audio/music/song.mp3", "Artist", "Title", "c=1500&f=180250"
    write("exchange_import_fuzz", "sam4-line", "\x01" + ",".join(sam4))
    drs = [""] * 15
    drs[0], drs[1], drs[4], drs[9], drs[12] = "Künstler", "Titel", "song.mp3", "00:00:12", "0:03:05.250"
    write("exchange_import_fuzz", "drs2006-line", "\x02" + ",".join(drs))
    write("exchange_import_fuzz", "musicgen-line", "\x031 10:03:30 song")
    write("exchange_import_fuzz", "powergold-line", "\x04Spot 10:15:00 4711")
    write("exchange_import_fuzz", "csv-day", "\x0520090315.csv\n10:00,1\r\n10:00,,X1\r\n10:30,,,song.mp3\r\n11:00,99\r\n")
    write("exchange_import_fuzz", "ukidispo-day", "\x06140102.txt\n06:00|Music|X2|x|y|z\r\n06:00|M|NONE|x|y|z\r\n")


def oversized_chunk_seeds():
    """WAV files whose metadata chunk claims gigabytes the file does not hold: the decoder refuses
    them before the demuxer allocates what they claim. Seekable (size known) and live."""
    def chunk(name, data, claim=None):
        size = struct.pack("<I", len(data) if claim is None else claim)
        return name + size + data + (b"\0" if len(data) % 2 else b"")

    def wave(before, after=b""):
        fmt = struct.pack("<HHIIHH", 1, 1, 8000, 16000, 2, 16)
        body = b"WAVE" + chunk(b"fmt ", fmt) + before + chunk(b"data", bytes(800)) + after
        return chunk(b"RIFF", body)

    info = wave(b"LIST" + struct.pack("<I", 0xFFFFFFF0) + b"INFO" + chunk(b"INAM", b"x", 0x7FF00000))
    bext = wave(chunk(b"bext", bytes(700), 0xC4000000))
    # After the audio, where a player keeps reading a file it can seek in.
    after = wave(b"", b"LIST" + struct.pack("<I", 0x7FFFFFF0) + b"INFO" + chunk(b"INAM", b"x", 0x7FF00000))
    for mode, suffix in ((0x07, ""), (0x03, "-live")):
        write("decoder_fuzz", "wav-info-claims-gigabytes" + suffix, bytes([mode]) + info)
        write("decoder_fuzz", "wav-bext-claims-gigabytes" + suffix, bytes([mode]) + bext)
    write("decoder_fuzz", "wav-info-after-audio-claims-gigabytes", b"\x07" + after)
    # Colours wider than the 24 bits of RGB, as numbers.
    write("skin_fuzz", "wide-colours.ini",
          "[Player]\nButtonColor=33554431\nButtonBorderColor=16777216\nButtonFontColor=$7F0080FF\n"
          "PlayButtonActiveColor=-16777201\n")


if __name__ == "__main__":
    audio_seeds()
    oversized_chunk_seeds()
    xml_seeds()
    text_seeds()
    new_target_seeds()
    exchange_seeds()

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


def riff_chunk(name, data):
    return name + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")


def wave_file(*chunks):
    fmt = struct.pack("<HHIIHH", 1, 1, 8000, 16000, 2, 16)
    return riff_chunk(b"RIFF", b"WAVE" + riff_chunk(b"fmt ", fmt) + b"".join(chunks) + riff_chunk(b"data", bytes(160)))


def vorbis_comment(vendor, comments):
    data = struct.pack("<I", len(vendor)) + vendor + struct.pack("<I", len(comments))
    for comment in comments:
        data += struct.pack("<I", len(comment)) + comment
    return data


def ogg_page(serial, sequence, packet, first=False):
    lacing = bytes([255] * (len(packet) // 255) + [len(packet) % 255])
    header = b"OggS\0" + bytes([2 if first else 0]) + struct.pack("<qIII", 0, serial, sequence, 0)
    return header + bytes([len(lacing)]) + lacing + packet


def mp4_atom(name, data):
    return struct.pack(">I", len(data) + 8) + name + data


def mp4_text(name, text):
    return mp4_atom(name, mp4_atom(b"data", struct.pack(">II", 1, 0) + text.encode()))


def tag_and_list_seeds():
    """Tags of the formats the audio file handler reads itself, behind the mode byte (bits 0-1: the
    format as sniffed, bit 2: named .wav, bits 3-6: import options), written by hand after the formats'
    layouts; exported playlists and event lists as the program writes them."""
    info = b"INFO" + b"".join(riff_chunk(name, text + b"\0") for name, text in (
        (b"IART", b"Band"), (b"ICMT", b"Call-in"), (b"IMED", b"2500"), (b"ISRF", b"1500"),
        (b"IALB", b"Album"), (b"IGRE", b"Rock"), (b"HKST", b"30000"), (b"BEND", b"Fade")))
    bext = b"Morning show intro".ljust(256, b"\0") + b"Studio A".ljust(32, b"\0") + bytes(32 + 10 + 8 + 8 + 2 + 64 + 190)
    disp = struct.pack("<I", 1) + b"Display title\0"
    write("native_tags_fuzz", "wav-info-bext-disp", b"\x7c" + wave_file(riff_chunk(b"LIST", info),
                                                                           riff_chunk(b"bext", bext),
                                                                           riff_chunk(b"DISP", disp)))
    # An odd-sized entry and its pad byte, a DISP that holds a picture, and a chunk after the audio.
    odd = b"INFO" + riff_chunk(b"INAM", b"Out") + riff_chunk(b"IMED", b"-1\0") + riff_chunk(b"BFAD", b"-1")
    write("native_tags_fuzz", "wav-odd-entries", b"\x04" + wave_file(riff_chunk(b"DISP", struct.pack("<I", 8) + b"BM"),
                                                                     riff_chunk(b"LIST", odd)))
    ident = b"\x01vorbis" + struct.pack("<IBIiiiBB", 0, 1, 8000, 0, 16000, 0, 0xB8, 1)
    comments = b"\x03vorbis" + vorbis_comment(b"Korvandi", [
        b"TITLE=Song", b"ARTIST=Band", b"ARTIST=Guest", b"DATE=2019-05-04", b"DESCRIPTION=Live",
        b"REPLAYGAIN_TRACK_GAIN=-6.50 dB", b"REPLAYGAIN_TRACK_PEAK=0.98", b"ISRC=DEA123456789",
        b"MOOD=calm"]) + b"\x01"
    write("native_tags_fuzz", "ogg-vorbis", b"\x78" + ogg_page(7, 0, ident, True) + ogg_page(7, 1, comments))
    streaminfo = struct.pack(">HH", 4096, 4096) + bytes(6) + bytes([0x01, 0xF4, 0x00, 0x70]) + bytes(24)
    flac_comments = vorbis_comment(b"Korvandi", [b"TITLE=Flac song", b"TRACKNUMBER=3", b"GENRE=Jazz",
                                                 b"DATE=1999"])
    flac = (b"fLaC" + bytes([0]) + len(streaminfo).to_bytes(3, "big") + streaminfo +
            bytes([0x84]) + len(flac_comments).to_bytes(3, "big") + flac_comments)
    write("native_tags_fuzz", "flac", b"\x58" + flac)
    id3 = b"ID3\x04\0\0" + bytes([0, 0, 0, 10]) + bytes(10)
    write("native_tags_fuzz", "flac-behind-id3", b"\x00" + id3 + flac)
    ogg_flac = ogg_page(3, 0, b"\x7fFLAC\x01\x00\x00\x01fLaC" + bytes([0]) + (34).to_bytes(3, "big") + streaminfo, True)
    ogg_flac += ogg_page(3, 1, bytes([0x84]) + len(flac_comments).to_bytes(3, "big") + flac_comments)
    write("native_tags_fuzz", "ogg-flac", b"\x40" + ogg_flac)
    ilst = mp4_atom(b"ilst", mp4_text(b"\xa9nam", "MP4 song") + mp4_text(b"\xa9ART", "Band") +
                    mp4_text(b"\xa9day", "2021") + mp4_text(b"\xa9cmt", "Note") +
                    mp4_atom(b"trkn", mp4_atom(b"data", struct.pack(">II", 0, 0) + struct.pack(">HHHH", 0, 4, 12, 0))))
    hdlr = mp4_atom(b"hdlr", bytes(8) + b"mdirappl" + bytes(9))
    moov = mp4_atom(b"moov", mp4_atom(b"mvhd", bytes(100)) +
                    mp4_atom(b"udta", mp4_atom(b"meta", bytes(4) + hdlr + ilst)))
    write("native_tags_fuzz", "mp4", b"\x08" + mp4_atom(b"ftyp", b"M4A \0\0\0\0M4A mp42isom") + moov)

    # Exported playlists: bare file names beside the document, a container, a database link to drop.
    write("kvpe_import_fuzz", "show.kvpe",
          '<?xml version="1.0" encoding="utf-8"?>\n<Playlist>\n'
          '  <PlaylistItem Class="File"><Title>Song</Title><Filename>Song.mp3</Filename><Duration>183.250</Duration>'
          '<Database>KorvandiDB:studio</Database><DatabaseID>42</DatabaseID></PlaylistItem>\n'
          '  <PlaylistItem Class="File"><Title>Song</Title><Filename>Song (2).mp3</Filename></PlaylistItem>\n'
          '  <PlaylistItem Class="Container"><Title>Block</Title><Playlist><PlaylistItem Class="File">'
          '<Filename>Jingle.wav</Filename><DatabaseID>7</DatabaseID></PlaylistItem></Playlist></PlaylistItem>\n'
          '  <PlaylistItem Class="File"><Title>Live</Title><Filename>http://stream.local/live</Filename></PlaylistItem>\n'
          '  <PlaylistItem Class="Break"><Title>News</Title></PlaylistItem>\n</Playlist>\n')
    write("kvpe_import_fuzz", "empty.kvpe", '<?xml version="1.0" encoding="utf-8"?>\n<Playlist/>\n')

    # Event lists as the event list editor saves them, and one inside a desktop.
    events = ('<EventList><Event><Description>News</Description><Month>1,6,12</Month><Weekday>1,2,3,4,5</Weekday>'
              '<Hour>8,12,18</Hour><Minute>0</Minute><Second>0</Second><RunInAutomation/>'
              '<ActionList><Action Class="Command"><Command>PLAYLIST 1 LOAD /shows/news.m3u</Command></Action>'
              '</ActionList></Event><Event><Description>Once</Description><Year>2027</Year><Day>1</Day>'
              '<Hour>0</Hour><Minute>0</Minute><Second>30</Second><Expiration>2027-01-02 00:00:00</Expiration>'
              '<LastExecution>2026-12-01 00:00:30</LastExecution><RunInAssist/></Event></EventList>')
    write("event_list_fuzz", "events.kve", '<?xml version="1.0" encoding="utf-8"?>\n' + events)
    write("event_list_fuzz", "in-desktop.kve", "<Korvandi><PlaybackControl>" + events +
          "</PlaybackControl><EventList/></Korvandi>")

    # File lists of the clipboard and of drops, as the program and file managers write them.
    write("uri_list_fuzz", "program", "file:///music/a%C3%A9.mp3\r\nfile:///music/b%20c.mp3\r\nhttp://host/live\r\n")
    write("uri_list_fuzz", "file-manager", "# dragged\nfile:///home/studio/Music/Song.flac\nfile://host/share/x.wav\n")

    # Rows of the foreign libraries: see foreign_rows_fuzz.cpp for the order of the fields.
    rows = ["Band", "Song", "band/song.mp3", "183", "Request", "1", "1",
            "CUE", "16000000", "OUTRO", "1500000000", "ENDTYPE", "fade",
            "Hits", "Power", "1", "1",
            "Moby", "Porcelain", "/music/porcelain.mp3", "183500", "Play", "&c=1500&i=12000&f=175000"]
    write("foreign_rows_fuzz", "rows", US.join(rows))
    nulls = [NUL, "Song", NUL, NUL, NUL, NUL, NUL, "FADEOUT", "x", "RAMP", "-5", NUL, NUL,
             NUL, "Sub", "2", "not a number", NUL, NUL, NUL, "12.5", NUL, "c=99999999999999999999"]
    write("foreign_rows_fuzz", "nulls-and-text", US.join(nulls))

    # Answers of HTTP servers behind the client byte (0 GET, 1 POST with credentials, 2 basic
    # authentication up front, 3 download, 4 REST command).
    page = "<CURRENTLISTENERS>3</CURRENTLISTENERS>"
    write("http_answer_fuzz", "ok", f"\x00HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: {len(page)}\r\n\r\n"
                                    + page)
    write("http_answer_fuzz", "chunked", "\x03HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nID3\x03\r\n0\r\n\r\n")
    write("http_answer_fuzz", "digest", "\x01HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"studio\", "
                                        "nonce=\"abc\", qop=\"auth\"\r\nContent-Length: 0\r\n\r\n")
    write("http_answer_fuzz", "redirect", "\x03HTTP/1.1 302 Found\r\nLocation: http://cache.local/song.mp3\r\n"
                                          "Content-Length: 0\r\n\r\n")
    write("http_answer_fuzz", "not-found", "\x04HTTP/1.0 404 Not Found\r\n\r\nno such route")
    write("http_answer_fuzz", "continue", "\x02HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 204 No Content\r\n\r\n")

    # Documents of scripts: text (even first byte) and stream contents (odd).
    write("script_xml_fuzz", "text", '\x00<?xml version="1.0"?><playlist kind="music"><item id="1">Title &amp; 1</item>'
                                     '<data>YWJjZA==</data><!--end--><![CDATA[x<y]]><?pi data?></playlist>')
    write("script_xml_fuzz", "broken", "\x00<a>\n<b></a>")
    write("script_xml_fuzz", "utf16-stream", b"\x01\xff\xfe" + '<a x="ü">🎵</a>'.encode("utf-16-le"))
    write("script_xml_fuzz", "bom-stream", b"\x01\xef\xbb\xbf<root><data>not*base64</data></root>")


def remote_seeds():
    """Input of the remotes' receiving sides, in the shapes their targets read."""
    def sas_frame(command, data):
        return bytes([2, len(data) + 1, command]) + data + bytes([(-(command + sum(data))) % 256])

    def chunks(*parts):
        return b"".join(bytes([len(part) - 1]) + part for part in parts)

    gpi = sas_frame(34, b"\x00\x01")
    fader = sas_frame(4, b"\x03\x01")
    write("sas_receive_fuzz", "fader_status_split", chunks(fader[:3], fader[3:], b"\x06", gpi))
    write("sas_receive_fuzz", "bad_checksum", chunks(sas_frame(8, b"MIC1    \x03")[:-1] + b"\x00" + b"\x15" + gpi))
    write("sas_receive_fuzz", "longest_frame", chunks(sas_frame(27, b"\x01" + b"T" * 200)[:128],
                                                      sas_frame(27, b"\x01" + b"T" * 200)[128:]))
    # MIDI: event count, events (three pattern bytes and a command choice), then messages whose
    # first byte is also their status (note on of channel 3, a control change, a SysEx to the end).
    write("midi_input_fuzz", "note_and_control",
          bytes([2, 0x92, 0x3C, 0x7F, 1, 0xB2, 0x07, 0x80 | 0x40, 3]) + bytes([0x92, 0x3C, 0x7F, 0xB2, 0x07, 0x50]))
    write("midi_input_fuzz", "sysex", bytes([1, 0x92, 0x3C, 0x00, 4, 0x92, 0x3C, 0x00, 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7]))
    # IO-Warrior: a report descriptor read for its lengths, and reports of a board with 4 data bytes.
    descriptor = bytes([0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
                        0x95, 0x04, 0x09, 0x01, 0x81, 0x02, 0x95, 0x04, 0x09, 0x02, 0x91, 0x02, 0xC0])
    write("iowarrior_report_fuzz", "descriptor", descriptor)
    write("iowarrior_report_fuzz", "reports_iow40", bytes([4, 0xF4, 0xFF, 0xFF, 0xFE, 0xF4, 0xFF, 0xFF, 0xFF,
                                                          0x03, 0xFE, 0xFF]))


if __name__ == "__main__":
    audio_seeds()
    oversized_chunk_seeds()
    xml_seeds()
    text_seeds()
    new_target_seeds()
    exchange_seeds()
    tag_and_list_seeds()
    remote_seeds()

' Put in front of a copy of a generated script: this GetObject stands in for the built-in one
' (Wine's ADSI cannot set passwords, and a bind without a server crashes it) and hands out an
' account object that records every argument the engine passes. Each record is
' KIND LENGTH:TEXT on a line of engine-record.txt, written as UTF-16 so that every character
' the engine saw arrives as it was. The markers show the script compiled (the first line of
' a script runs only when the whole file compiled) and ran to its end: Wine's cscript
' reports a script error with exit status 0.
WScript.Echo "TARVELIN-ENGINE-BEGIN"
Dim tarvelinRecords
Set tarvelinRecords = CreateObject("Scripting.FileSystemObject").CreateTextFile("engine-record.txt", True, True)

Sub TarvelinRecord(kind, text)
    tarvelinRecords.Write kind & " " & Len(text) & ":" & text & vbCrLf
End Sub

Class TarvelinRecordedAccount
    Public Sub SetPassword(password)
        TarvelinRecord "SetPassword", password
    End Sub
    Public Sub Put(name, value)
        TarvelinRecord "Put", name
        TarvelinRecord "PutValue", TypeName(value) & " " & CStr(value)
    End Sub
    Public Sub SetInfo()
        TarvelinRecord "SetInfo", ""
    End Sub
End Class

Function GetObject(adsPath)
    TarvelinRecord "GetObject", adsPath
    Set GetObject = New TarvelinRecordedAccount
End Function

' Called by the line put after the script.
Sub TarvelinEnd()
    tarvelinRecords.Close
    WScript.Echo "TARVELIN-ENGINE-END"
End Sub

# Setzt die Passwörter der Konten aus der Passwortliste.
# Zuerst mit -WhatIf prüfen: dann wird nur gemeldet, ob jedes Konto gefunden wird.
[CmdletBinding(SupportsShouldProcess)]
param()
$ErrorActionPreference = 'Stop'
$gesamt = 0
$geaendert = 0
$fehler = 0

$gesamt++
try {
    if (-not [ADSI]::Exists('LDAP://CN=Müller\/Vertrieb,OU=Staff,DC=beispiel')) { throw 'Konto nicht gefunden' }
    if ($PSCmdlet.ShouldProcess('CN=Müller\/Vertrieb,OU=Staff,DC=beispiel', 'Passwort setzen, Änderung bei der nächsten Anmeldung erzwingen')) {
        $konto = [ADSI]'LDAP://CN=Müller\/Vertrieb,OU=Staff,DC=beispiel'
        $konto.SetPassword('a''b$c`d"e#1')
        $konto.Put('pwdLastSet', 0)
        $konto.SetInfo()
        $geaendert++
    } else {
        Write-Host ('Konto gefunden: ' + 'CN=Müller\/Vertrieb,OU=Staff,DC=beispiel')
    }
} catch {
    $fehler++
    Write-Warning ('Fehler bei ' + 'CN=Müller\/Vertrieb,OU=Staff,DC=beispiel' + ': ' + $_.Exception.Message)
}

$gesamt++
try {
    if (-not [ADSI]::Exists('LDAP://CN=O’’Brien,OU=Lager')) { throw 'Konto nicht gefunden' }
    if ($PSCmdlet.ShouldProcess('CN=O’’Brien,OU=Lager', 'Passwort setzen, Änderung bei der nächsten Anmeldung erzwingen')) {
        $konto = [ADSI]'LDAP://CN=O’’Brien,OU=Lager'
        $konto.SetPassword('ab’’;c‘‘d')
        $konto.Put('pwdLastSet', 0)
        $konto.SetInfo()
        $geaendert++
    } else {
        Write-Host ('Konto gefunden: ' + 'CN=O’’Brien,OU=Lager')
    }
} catch {
    $fehler++
    Write-Warning ('Fehler bei ' + 'CN=O’’Brien,OU=Lager' + ': ' + $_.Exception.Message)
}

Write-Host ('{0} von {1} Konten geändert' -f $geaendert, $gesamt)
exit $fehler

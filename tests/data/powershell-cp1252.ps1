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
    if (-not [ADSI]::Exists('LDAP://CN=Müller’’s,OU=x')) { throw 'Konto nicht gefunden' }
    if ($PSCmdlet.ShouldProcess('CN=Müller’’s,OU=x', 'Passwort setzen')) {
        $konto = [ADSI]'LDAP://CN=Müller’’s,OU=x'
        $konto.SetPassword('ok#12')
        $konto.SetInfo()
        $geaendert++
    } else {
        Write-Host ('Konto gefunden: ' + 'CN=Müller’’s,OU=x')
    }
} catch {
    $fehler++
    Write-Warning ('Fehler bei ' + 'CN=Müller’’s,OU=x' + ': ' + $_.Exception.Message)
}

$gesamt++
try {
    if (-not [ADSI]::Exists('LDAP://CN=a''b,OU=y')) { throw 'Konto nicht gefunden' }
    if ($PSCmdlet.ShouldProcess('CN=a''b,OU=y', 'Passwort setzen')) {
        $konto = [ADSI]'LDAP://CN=a''b,OU=y'
        $konto.SetPassword('p‘‘q‚‚r#00')
        $konto.SetInfo()
        $geaendert++
    } else {
        Write-Host ('Konto gefunden: ' + 'CN=a''b,OU=y')
    }
} catch {
    $fehler++
    Write-Warning ('Fehler bei ' + 'CN=a''b,OU=y' + ': ' + $_.Exception.Message)
}

Write-Host ('{0} von {1} Konten geändert' -f $geaendert, $gesamt)
exit $fehler
